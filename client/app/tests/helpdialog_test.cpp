// The help text dialog on the offscreen platform: its form, the text it
// shows, and a user who closes it.
#include "helpdialog.h"

#include "casename.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <ostream>

// The program's application object registers the compiled-in resources at
// start; these tests make no application object.
static void registerResources()
{
    // Q_INIT_RESOURCE declares a function of the resource file, so it must be expanded outside any
    // namespace; inside the unnamed one below, the program would not link.
    Q_INIT_RESOURCE(veclient);
}

namespace {

const QString kIcon = QStringLiteral(":/images/vellora.png");

// Test suites run SetUpTestSuite once before their first test, so the icon and translation paths
// under ":/" resolve in each test body. The parameterized suite derived from this one runs it
// again for itself.
class HelpdialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerResources(); }

    // Looks a child up by both type and object name. A missing child is recorded as a failure but
    // does not end the test, so the null pointer still reaches the caller.
    template <typename Widget>
    static Widget* part(Helpdialog& dialog, const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

// A pixmap keeps its pixels premultiplied; compare both images that way.
QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(HelpdialogTest, FormHasAFixedWidthReadOnlyViewAboveClose)
{
    Helpdialog dialog;

    EXPECT_EQ(dialog.objectName(), QStringLiteral("Helpdialog"));
    EXPECT_EQ(dialog.size(), QSize(700, 700));
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    const QIcon icon = dialog.windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage compiledIn(kIcon);
    ASSERT_FALSE(compiledIn.isNull());
    // Asking for the pixmap at the image's own size avoids a scaled copy, whose pixels would
    // differ.
    EXPECT_EQ(premultiplied(icon.pixmap(compiledIn.size()).toImage()), premultiplied(compiledIn));

    auto* view = part<QTextEdit>(dialog, "textEdit");
    auto* close = part<QPushButton>(dialog, "pushButton");
    auto* grid = part<QGridLayout>(dialog, "gridLayout");
    // Ends the test here if a part is missing, because the pointers are dereferenced from here on.
    ASSERT_TRUE(view && close && grid);
    EXPECT_EQ(view->font().family(), QStringLiteral("Courier New"));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_FALSE(view->acceptRichText());
    EXPECT_EQ(close->text(), QStringLiteral("Close"));

    EXPECT_EQ(dialog.layout(), grid);
    struct Place
    {
        QWidget* widget;
        int row;
    };
    // Both widgets fill a single cell of column 0: the view in row 0, the button below it in row
    // 1.
    for (const Place& place : {Place{view, 0}, Place{close, 1}}) {
        SCOPED_TRACE(place.widget->objectName().toStdString());
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        const int index = grid->indexOf(place.widget);
        // indexOf gives -1 for a widget that is not in the grid, and such an index has no position
        // to read.
        ASSERT_GE(index, 0);
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, place.row);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(rowSpan, 1);
        EXPECT_EQ(columnSpan, 1);
    }
}

TEST_F(HelpdialogTest, CloseIsTranslatedInItsOwnContext)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/veclient_de")));
    // The translator is installed before the dialog is constructed, so the button's text can
    // already be looked up in German then.
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    Helpdialog dialog;
    const QString closeText = part<QPushButton>(dialog, "pushButton")->text();
    // The text has been copied by now; removing the translator keeps German out of the tests that
    // follow.
    QCoreApplication::removeTranslator(&german);

    EXPECT_EQ(closeText, QStringLiteral("Schließen"));
}

struct TextCase
{
    const char* name;
    const char* title;
    const char* text;
    const char* shown;
};

void PrintTo(const TextCase& textCase, std::ostream* out)
{
    *out << textCase.name;
}

class HelpdialogTextTest : public HelpdialogTest, public ::testing::WithParamInterface<TextCase>
{
};

// toPlainText drops markup that was parsed, so a title taken for HTML would come back as "Usage"
// instead of "<b>Usage</b>".
TEST_P(HelpdialogTextTest, ShowsTheTitleABlankLineAndTheTextAsWritten)
{
    Helpdialog dialog;
    dialog.setText(QString::fromUtf8(GetParam().title), QString::fromUtf8(GetParam().text));

    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(part<QTextEdit>(dialog, "textEdit")->toPlainText(), QString::fromUtf8(GetParam().shown));
}

// The blank line stays even when a side is empty: an empty title gives text after two newlines, an
// empty text gives "title\n\n".
INSTANTIATE_TEST_SUITE_P(Texts, HelpdialogTextTest,
                         ::testing::Values(TextCase{"two lines", "title", "line1\nline2", "title\n\nline1\nline2"},
                                           TextCase{"tag leading title", "<b>Usage</b>", "line1",
                                                    "<b>Usage</b>\n\nline1"},
                                           TextCase{"tag leading text", "", "<p>a &amp; b</p>", "\n\n<p>a &amp; b</p>"},
                                           TextCase{"empty text", "title", "", "title\n\n"}),
                         CaseNameOf());

TEST_F(HelpdialogTest, ClickingCloseAccepts)
{
    Helpdialog dialog;
    dialog.setText(QStringLiteral("title"), QStringLiteral("text"));
    auto* close = part<QPushButton>(dialog, "pushButton");
    ASSERT_NE(close, nullptr);
    // A click that does not close the dialog ends exec() with kStillOpen
    // rather than leaving the test waiting.
    constexpr int kStillOpen = -1;
    // exec() blocks, so the click is queued beforehand and runs once the dialog's own event loop
    // is going.
    QTimer::singleShot(0, close, [&dialog, close] {
        QTest::mouseClick(close, Qt::LeftButton);
        // An accepted dialog is already hidden, so its result is not overwritten.
        if (dialog.isVisible())
            dialog.done(kStillOpen);
    });

    // Accepted is 1, while a rejected dialog gives 0 and one still open gives -1, so either of
    // those fails here.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

}  // namespace
