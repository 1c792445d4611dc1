"""The run's look: style sheet and translation catalogue, as the log tells."""

import os
import shutil
import unittest

from veclient_run import VeclientTestCase


class StyleSheet(VeclientTestCase):
    def run_manager(self, *arguments):
        # Nothing is registered: the run ends right after setting up its look.
        return self.veclient("-k", "K", "-log", self.log, *arguments)

    def write(self, name, content):
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(content)

    def test_the_configured_file_else_veclient_qss(self):
        self.write("veclient.qss", b"QWidget { color: red; }")
        self.write("mine.qss", b"QWidget { color: blue; }")
        self.assertEqual(self.run_manager("-qss", "mine.qss"), 110)
        self.assertIn("LOG: Style sheet definition taken from mine.qss \n", self.log_text())
        os.remove(self.log)
        self.assertEqual(self.run_manager("-qss", "missing.qss"), 110)
        self.assertIn("LOG: Style sheet definition taken from veclient.qss \n", self.log_text())

    def test_no_style_sheet_logs_nothing(self):
        self.assertEqual(self.run_manager(), 110)
        self.assertNotIn("Style sheet", self.finished_log())


class Translations(VeclientTestCase):
    def run_manager(self, language):
        return self.veclient("-k", "K", "-log", self.log, "-l", language)

    def test_the_compiled_in_catalogue(self):
        self.assertEqual(self.run_manager("de_DE"), 110)
        self.assertIn("LOG: Translation for de_DE loaded from: *internal resource* \n", self.log_text())

    def test_a_catalogue_in_the_working_directory_comes_first(self):
        catalogue = os.environ["GERMAN_CATALOGUE"]
        self.assertTrue(os.path.exists(catalogue), "the build made no German catalogue: " + catalogue)
        shutil.copy(catalogue, os.path.join(self.work, "veclient_fr.qm"))
        self.assertEqual(self.run_manager("fr"), 110)
        self.assertIn("LOG: Translation for fr loaded from: . \n", self.log_text())
        os.makedirs(os.path.join(self.work, "translations"))
        shutil.move(os.path.join(self.work, "veclient_fr.qm"), os.path.join(self.work, "translations"))
        os.remove(self.log)
        self.assertEqual(self.run_manager("fr_CA"), 110)
        self.assertIn("LOG: Translation for fr_CA loaded from: translations \n", self.log_text())

    def test_no_catalogue_logs_nothing(self):
        self.assertEqual(self.run_manager("xx_YY"), 110)
        self.assertNotIn("Translation", self.finished_log())


if __name__ == "__main__":
    unittest.main()
