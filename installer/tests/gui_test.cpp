// The built Setupgauge on a private X server, driven with xdotool as a user
// would: licence dialogs, the progress window and their exit codes.
#include "countedlines.h"
#include "testdeadline.h"
#include "isolatedenvironment.h"
#include "largescript.h"
#include "xvfbserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>

#include <gtest/gtest.h>

namespace {

const QByteArray kEulaNotAccepted = "Error:  EULA not accepted\n";
const QByteArray kEulaNotFound = "Warning:  EULA not found\n";
// The limit for each single wait, not for a whole test.
const int kWaitMs = testDeadlineMs();

struct Finished
{
    int exitCode = -1;
    QByteArray standardOutput;
};

// Runs one installer per test on an X server and in a directory of its own. A test writes its
// files, calls start(), works the windows through tool() and its callers, and ends with finish(),
// which checks how the process ended and returns all it printed.
class SetupgaugeOnDisplay : public testing::Test
{
protected:
    SetupgaugeOnDisplay()
    {
        m_processEnvironment = m_environment.processEnvironment();
        m_processEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display.display()));
    }

    ~SetupgaugeOnDisplay() override
    {
        // A test that stopped at a failed assertion leaves the installer running. It is ended
        // here, while the display and the directory it uses still exist.
        if (m_installer.state() != QProcess::NotRunning) {
            m_installer.kill();
            m_installer.waitForFinished(kWaitMs);
        }
    }

    QString path(const QString& name) const { return QDir(m_environment.root()).filePath(name); }

    void writeFile(const QString& name, const QByteArray& contents)
    {
        QDir(m_environment.root()).mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    void start(const QStringList& arguments)
    {
        m_installer.setProcessEnvironment(m_processEnvironment);
        m_installer.setWorkingDirectory(m_environment.root());
        m_installer.setStandardInputFile(QProcess::nullDevice());
        // Kept apart so that the exact comparisons of standard output are not upset by what GTK
        // writes to standard error.
        m_installer.setProcessChannelMode(QProcess::SeparateChannels);
        m_installer.start(QStringLiteral(SETUPGAUGE_PATH), arguments);
        ASSERT_TRUE(m_installer.waitForStarted(kWaitMs));
    }

    Finished finish()
    {
        // waitForFinished returns false for a process that has already ended, so the state is
        // asked first.
        if (m_installer.state() != QProcess::NotRunning) {
            EXPECT_TRUE(m_installer.waitForFinished(kWaitMs));
        }
        EXPECT_EQ(m_installer.exitStatus(), QProcess::NormalExit);
        // Appended, since waitForOutput may have taken the first part already.
        m_output += m_installer.readAllStandardOutput();
        const QByteArray errors = m_installer.readAllStandardError();
        // GLib marks its messages with these words, so a GTK complaint fails the test even when
        // the windows behaved well.
        EXPECT_FALSE(errors.contains("CRITICAL") || errors.contains("WARNING")) << errors.toStdString();
        return {m_installer.exitCode(), m_output};
    }

    // Runs a helper program on the display and gives what it printed.
    QByteArray tool(const QString& program, const QStringList& arguments, bool mustSucceed = true)
    {
        QProcess process;
        process.setProcessEnvironment(m_processEnvironment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(kWaitMs)) << program.toStdString();
        // Callers that poll pass false: for them a call that finds no window is no failure, just a
        // reason to try again.
        if (mustSucceed) {
            EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ' ' << arguments.join(' ').toStdString();
        }
        return process.readAllStandardOutput();
    }

    // The id of the installer's window with exactly this title, once it is shown
    // (xdotool's own --sync gives up when a window it looks at goes away meanwhile).
    QString waitForWindow(const QString& title)
    {
        // xdotool takes the name as a regular expression. Without the escape the dots of
        // "Installing..." would match any character, and without the anchors a longer title would
        // match too.
        const QString pattern = '^' + QRegularExpression::escape(title) + '$';
        QByteArray found;
        EXPECT_TRUE(waitUntilDeadline([&] {
            found = tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern}, false);
            return !found.trimmed().isEmpty();
        })) << title.toStdString();
        // The search prints one id per line and the first is taken. After a timeout this is an
        // empty string, and the test goes on with the failure recorded.
        return QString::fromLatin1(found.split('\n').value(0));
    }

    QSize windowSize(const QString& window)
    {
        const QString geometry = QString::fromLatin1(tool(QStringLiteral("xdotool"), {"getwindowgeometry", window}));
        // "Geometry: 600x600" gives QSize(600, 600); a text without a match gives 0 by 0, because
        // an empty capture converts to 0.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
        return {size.captured(1).toInt(), size.captured(2).toInt()};
    }

    // Both licence dialogs and the progress window keep their button at the bottom.
    void clickBottomButton(const QString& window, bool mustSucceed = true)
    {
        // Measured anew for each click, as the position depends on it: in a window of 600 by 600
        // the pointer goes to 300, 573.
        const QSize size = windowSize(window);
        tool(QStringLiteral("xdotool"),
             {"mousemove", "--window", window, QString::number(size.width() / 2), QString::number(size.height() - 27),
              "click", "1"},
             mustSucceed);
    }

    // The progress window's "OK" button comes with the end state: press where
    // it will be until the installer has ended.
    void pressOkWhenDone(const QString& window)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_installer.state() != QProcess::NotRunning && clock.elapsed() < kWaitMs) {
            clickBottomButton(window, false);
            // Also the pause between two presses. No event loop runs here, so QProcess notices the
            // end of the installer inside such a wait; without it state() would stay at Running.
            m_installer.waitForFinished(500);
        }
    }

    void closeWindow(const QString& window) { tool(QStringLiteral(CLOSEWINDOW_PATH), {window}); }

    // Starts the installer, closes its progress window once it has printed
    // `text`, and waits for its end.
    Finished closedOnceItPrinted(const QByteArray& text)
    {
        start({"-eulaaccepted"});
        const QString window = waitForWindow("Installing...");
        // Once the text is there the block is known to be running, so the close request arrives in
        // the middle of it and not before its start.
        waitForOutput(text);
        closeWindow(window);
        return finish();
    }

    void key(const QString& window, const QString& name)
    {
        tool(QStringLiteral("xdotool"), {"key", "--window", window, name});
    }

    // Waits until the installer has printed `text`.
    void waitForOutput(const QByteArray& text)
    {
        QElapsedTimer clock;
        clock.start();
        // The search covers everything gathered so far, because the text may arrive in several
        // pieces. Nothing is removed from m_output, so finish() can still return the output whole.
        while (!m_output.contains(text) && clock.elapsed() < kWaitMs) {
            m_installer.waitForReadyRead(100);
            m_output += m_installer.readAllStandardOutput();
        }
        ASSERT_TRUE(m_output.contains(text)) << m_output.toStdString();
    }

    void screenshot(const QString& window, const QString& file)
    {
        tool(QStringLiteral("import"), {"-window", window, file});
    }

    // The order matters: members are destroyed from the last to the first, so the process object
    // goes before the display and the directory. The constructor also relies on these two being
    // ready.
    IsolatedEnvironment m_environment;
    XvfbServer m_display;
    QProcessEnvironment m_processEnvironment;
    QProcess m_installer;
    QByteArray m_output;
};

const QByteArray kLicence = "English licence\n";

class LicenceDialog : public SetupgaugeOnDisplay
{
protected:
    void SetUp() override
    {
        writeFile("eula/English", kLicence);
        writeFile("eula/Deutsch", "Deutsche Lizenz\n");
        writeFile("eula/English (UK)", "British licence\n");
        // Needed even by the licence-only tests, since main refuses to go on without a script. It
        // has no exit line, so the progress window stays open until its button is pressed.
        writeFile("installer", "#script_start\ntouch installed\n#script_end\n");
    }
};

TEST_F(LicenceDialog, SelectsEveryEnglishTextAsItListsThem)
{
    start({"-eulaonly"});
    const QString dialog = waitForWindow("License Agreement");
    EXPECT_EQ(windowSize(dialog), QSize(600, 600));
    // The list is Deutsch, English, English (UK): up twice from the last.
    key(dialog, "Up");
    // Opening the dialog prints the first two lines and leaves "English (UK)" selected; the first
    // "Up" prints the third. Waiting for it before the next key keeps the two key presses apart.
    waitForOutput("Display EULA: English\nDisplay EULA: English (UK)\nDisplay EULA: English\n");
    key(dialog, "Up");
    waitForOutput("Display EULA: Deutsch\n");
    clickBottomButton(dialog);
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.standardOutput,
              "Display EULA: English\nDisplay EULA: English (UK)\nDisplay EULA: English\nDisplay EULA: Deutsch\n");
    // With "-eulaonly" main returns right after the answer, so even an accepted licence installs
    // nothing.
    EXPECT_FALSE(QFile::exists(path("installed")));
}

TEST_F(LicenceDialog, AcceptedLeadsToTheInstallation)
{
    start({});
    clickBottomButton(waitForWindow("License Agreement"));
    const QString progress = waitForWindow("Installing...");
    EXPECT_EQ(windowSize(progress).width(), 300);
    pressOkWhenDone(progress);
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("installed")));
}

TEST_F(LicenceDialog, ClosedIsNotAccepted)
{
    start({});
    closeWindow(waitForWindow("License Agreement"));
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 1);
    // Just the end is compared, because the dialog has already printed its "Display EULA" lines by
    // then.
    EXPECT_TRUE(finished.standardOutput.endsWith(kEulaNotAccepted)) << finished.standardOutput.toStdString();
    EXPECT_FALSE(QFile::exists(path("installed")));
}

// The licence-only answer is returned before main reaches the "not accepted" message, so the
// refusal shows in the exit code alone.
TEST_F(LicenceDialog, ClosedWithLicenceOnlyEndsWith255)
{
    start({"-EULAONLY"});
    closeWindow(waitForWindow("License Agreement"));
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 255);
    EXPECT_FALSE(finished.standardOutput.contains(kEulaNotAccepted));
}

// With the licence already accepted, main does not call askForLicence at all, so there is no
// dialog to answer and no line to print.
TEST_F(LicenceDialog, AlreadyAcceptedWithLicenceOnlyShowsNothing)
{
    start({"-eulaonly", "-eulaaccepted"});
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.standardOutput, "");
    EXPECT_FALSE(QFile::exists(path("installed")));
}

// The licence as a pointer to the web site, in place of a text.
class LinkDialog : public SetupgaugeOnDisplay
{
protected:
    void SetUp() override
    {
        writeFile("eulaurl.txt", "Read the licence on our web site.\n");
        // The exit line lets the installer end without a press on the progress window's button, so
        // these tests can call finish() directly.
        writeFile("installer", "#script_start\ntouch installed\n#script_end\n#Setupgauge_Exit\n");
    }
};

// An English file without text does not count as a licence, so the link is shown in its place. The
// width of 400 tells this dialog from the one with texts, which is 600 wide.
TEST_F(LinkDialog, ShownForAnEmptyEnglishText)
{
    writeFile("eula/English", "");
    start({});
    const QString dialog = waitForWindow("License Agreement");
    EXPECT_EQ(windowSize(dialog).width(), 400);
    clickBottomButton(dialog);
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.standardOutput, "");
    EXPECT_TRUE(QFile::exists(path("installed")));
}

// Here there is no eula directory at all, and the link is shown just the same. Unlike the dialog
// with texts it prints nothing of its own, so the whole output can be compared.
TEST_F(LinkDialog, ClosedIsNotAccepted)
{
    start({});
    closeWindow(waitForWindow("License Agreement"));
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.standardOutput, kEulaNotAccepted);
}

// With neither a licence text nor a link there is nothing to ask: a warning is printed and the
// installation goes ahead.
TEST_F(SetupgaugeOnDisplay, NoLicenceCountsAsAccepted)
{
    writeFile("installer", "#script_start\necho installing\n#script_end\n#Setupgauge_Exit\n");
    start({});
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.standardOutput, kEulaNotFound + "installing \n");
}

TEST_F(SetupgaugeOnDisplay, WindowTakesTheScriptsTitle)
{
    // Without an exit line the window stays after the last directive, which leaves time to find it
    // by its title and press its button.
    writeFile("installer", "#title=Vellora Driver Setup\n#text=Copying\n#progress=0.5\n");
    start({"-eulaaccepted"});
    pressOkWhenDone(waitForWindow("Vellora Driver Setup"));
    EXPECT_EQ(finish().exitCode, 0);
}

TEST_F(SetupgaugeOnDisplay, EveryRunnerRunsItsBlock)
{
    // A failing block stops nothing; the nowait block's output is drained, so
    // it is not killed by a closed pipe before its last line; the blocking
    // block prints to the installer's own output; the exit line ends it all.
    writeFile("installer",
              "#script_start\n"
              "echo reading\n"
              "touch reading-block\n"
              "#script_end\n"
              "#script_start\n"
              "false\n"
              "exit 4\n"
              "#script_end\n"
              "#script_start_nowait\n"
              "seq 1 200000\n"
              "touch nowait-block\n"
              "#script_end\n"
              "#script_start_blocking\n"
              "echo blocking\n"
              "touch blocking-block\n"
              "#script_end\n"
              "#Setupgauge_Exit\n"
              "#script_start\n"
              "touch after-exit\n"
              "#script_end\n");
    start({"-eulaaccepted"});
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    // "reading" passes through the line splitter, which turns its line feed into a blank, while
    // "blocking" goes straight to the inherited output and has none. The 200,000 lines of the
    // nowait block are not printed.
    EXPECT_EQ(finished.standardOutput, "reading \nblocking\n");
    for (const char* marker : {"reading-block", "nowait-block", "blocking-block"})
        EXPECT_TRUE(QFile::exists(path(marker))) << marker;
    EXPECT_FALSE(QFile::exists(path("after-exit")));
}

TEST_F(SetupgaugeOnDisplay, ReadingRunnerKeepsUpWithABusyBlock)
{
    // Ten lines a second would take over half an hour here.
    writeFile("installer", "#script_start\nseq 1 20000\n#script_end\n#Setupgauge_Exit\n");
    start({"-eulaaccepted"});
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    // Comparing the whole output shows that no line is lost, doubled or out of order, besides
    // being printed in time.
    EXPECT_EQ(finished.standardOutput, countedLines(20000));
}

TEST_F(SetupgaugeOnDisplay, WindowAnswersWhileABlockWritesWithoutPause)
{
    // Each read of the window takes a bounded share of what `yes` writes
    // without end; closing the window closes the pipe, which ends the block.
    writeFile("installer", "#script_start\nyes\n#script_end\n");
    // BlockProcess::finish closes the pipe before it waits for the shell. The other way round,
    // waitpid would wait for a `yes` that never ends, and the installer would not exit.
    EXPECT_EQ(closedOnceItPrinted("y \ny \n").exitCode, 0);
}

// The block writes nothing after "started", so the closed pipe does not end it. The wait for the
// shell lasts through the `sleep`, and "finished" must therefore exist once the installer has
// exited.
TEST_F(SetupgaugeOnDisplay, ClosingTheWindowWaitsForTheRunningBlock)
{
    writeFile("installer", "#script_start\necho started\nsleep 2\ntouch finished\n#script_end\n#title=never\n");
    EXPECT_EQ(closedOnceItPrinted("started \n").exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("finished")));
}

// The block's text goes to the shell through a file, as in a silent run, so its size is not bound
// by the limit on one argument. No exit line follows, hence the press on the button.
TEST_F(SetupgaugeOnDisplay, WindowRunsABlockBeyondTheLimitOfOneArgument)
{
    writeFile("installer", "#script_start\n" + largeScriptLines() + "#script_end\n");
    start({"-eulaaccepted"});
    pressOkWhenDone(waitForWindow("Installing..."));
    const Finished finished = finish();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.standardOutput, largeScriptOutput());
}

}  // namespace
