/*
 * Checks the dialog that offers an update: what it lists, how its details open and close, which
 * result each answer gives and which icons it takes. The fixture starts each case from a fresh
 * process-wide Config, offer() adds an update there and updateView() then fills the dialog from
 * it, so the offer has to come first. Ignoring an update is checked in the settings store, not in
 * the dialog. Tables of cases drive the details, answer and icon tests.
 */
#include "loopbackhttpserver.h"
#include "testimages.h"
#include "textbrowser.h"
#include "usernotofication.h"

#include "casename.h"
#include "parameters/config.h"
#include "store/settings.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Pure colours, compared exactly: red marks the main icon, blue the product icon or a
// release-notes image, and yellow the application's own icon.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
// Links the offered update to the store, which is asked by this code whether the update is
// ignored.
const QString kCode = QStringLiteral("U1");

// Only the mandatory flag varies, so a difference between two cases comes from that flag.
Vellora::Update penUpdate(bool mandatory)
{
    Vellora::ProductVersion target;
    target.setVersion(QStringLiteral("2.0"));
    Vellora::Update update;
    update.setTitle(QStringLiteral("Pen 2.0"));
    update.setCode(kCode);
    update.setTargetVersion(target);
    update.setFileSize(QStringLiteral("12.7 MB"));
    // Markup, which the notes view must render: the plain text expected from it is "Better pens".
    update.setDescription(QStringLiteral("<p>Better pens</p>"));
    update.setMandatory(mandatory);
    return update;
}

// The centre is clear of edges blended by scaling. An empty pixmap gives an invalid colour, which
// equals none of the constants.
QColor centreOf(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class UserNotoficationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The run parameters belong to the process: each case starts from fresh ones, as a run does.
        Vellora::Config* config = Vellora::Config::Instance();
        *config = Vellora::Config();
        config->setKey(QStringLiteral("question-test-key"));
        Vellora::Product product;
        product.setName(QStringLiteral("Pen"));
        config->setProduct(product);
    }

    void offer(const Vellora::Update& update) { Vellora::Config::Instance()->addUpdate(update); }

    template <typename Widget>
    Widget* part(const char* name)
    {
        // A missing widget is reported by name, but the test goes on and gets null.
        auto* widget = question.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Asks whether the widget would show if the dialog did, so it also works in tests that never
    // show the dialog.
    bool visible(const char* name) { return part<QWidget>(name)->isVisibleTo(&question); }

    // Built with the fixture, before SetUp() runs, so the product and update set later reach it
    // through updateView().
    UserNotofication question;
};

TEST_F(UserNotoficationTest, NamesTheUpdateInOneRowAndShowsItsReleaseNotes)
{
    offer(penUpdate(false));
    question.updateView();

    EXPECT_EQ(question.windowTitle(), QStringLiteral("Pen - Update Client"));
    auto* tree = part<QTreeWidget>("treeWidget");
    // Stops the test here if the row is missing, as the lines below use it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = tree->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("Pen 2.0"));
    EXPECT_EQ(row->text(1), QStringLiteral("2.0"));
    EXPECT_EQ(row->text(2), QStringLiteral("12.7 MB"));
    // The row carries the whole update as data of its first column, not just the three texts.
    EXPECT_EQ(row->data(0, Qt::UserRole).value<Vellora::Update>().getCode(), kCode);
    // The notes are filled in even though the view is still hidden.
    EXPECT_EQ(part<Vellora::TextBrowser>("textBrowser")->toPlainText(), QStringLiteral("Better pens"));
    // Only the texts and Show Details, Not Now and Install at first.
    for (const char* hidden : {"treeWidget", "textBrowser", "pshSkip", "labelLogo"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    for (const char* shown : {"labelText", "labelDescription", "pshDetails", "pshNo", "pshYes"})
        EXPECT_TRUE(visible(shown)) << shown;
    EXPECT_EQ(part<QPushButton>("pshDetails")->text(), QStringLiteral("Show Details"));
}

TEST_F(UserNotoficationTest, LoadsTheImagesOfTheReleaseNotesFromTheServer)
{
    LoopbackHttpServer server;
    server.serve(QStringLiteral("/notes.png"), {solidImage(kBlue)});
    // Changed here and not in penUpdate(), because the image's address is known only once the
    // server runs.
    Vellora::Update update = penUpdate(false);
    update.setDescription(
        QStringLiteral("<p>Better pens</p><img src=\"%1\">").arg(server.url(QStringLiteral("/notes.png")).toString()));
    offer(update);
    question.updateView();
    question.show();
    // The notes are hidden until the details are opened, and the image can be seen only in a
    // visible view.
    part<QPushButton>("pshDetails")->click();

    auto* notes = part<Vellora::TextBrowser>("textBrowser");
    // The image arrives after the text, so the painted view is polled until the colour turns up.
    EXPECT_TRUE(waitUntil([&] { return shows(notes->viewport(), kBlue); }));
    // However often the view was painted while waiting, the image was asked for once.
    EXPECT_EQ(server.requestCount(QStringLiteral("/notes.png")), 1);
}

struct DetailsCase
{
    const char* name;
    bool mandatory;
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const DetailsCase& detailsCase, std::ostream* out)
{
    *out << detailsCase.name;
}

class UserNotoficationDetailsTest : public UserNotoficationTest, public ::testing::WithParamInterface<DetailsCase>
{
};

// Two clicks lead back to the start: the first opens the details and changes the button's text,
// the second undoes both.
TEST_P(UserNotoficationDetailsTest, ShowDetailsOffersIgnoreOnlyForAnOptionalUpdate)
{
    offer(penUpdate(GetParam().mandatory));
    question.updateView();
    question.show();
    auto* details = part<QPushButton>("pshDetails");

    details->click();
    EXPECT_TRUE(visible("treeWidget"));
    EXPECT_TRUE(visible("textBrowser"));
    // The ignore button shows for the optional case (false gives true) and stays hidden for the
    // mandatory one.
    EXPECT_EQ(visible("pshSkip"), !GetParam().mandatory);
    EXPECT_EQ(details->text(), QStringLiteral("Hide Details"));

    details->click();
    EXPECT_FALSE(visible("treeWidget"));
    EXPECT_FALSE(visible("textBrowser"));
    EXPECT_FALSE(visible("pshSkip"));
    EXPECT_EQ(details->text(), QStringLiteral("Show Details"));
}

INSTANTIATE_TEST_SUITE_P(Updates, UserNotoficationDetailsTest,
                         ::testing::Values(DetailsCase{"optional", false}, DetailsCase{"mandatory", true}),
                         CaseNameOf());

struct AnswerCase
{
    const char* name;
    bool mandatory;
    // Called from within the dialog's own event loop, so it may close the dialog.
    std::function<void(UserNotofication&)> answer;
    // The code exec() returns, QDialog::Accepted or QDialog::Rejected.
    int result;
    // Whether the store must list the update as ignored afterwards. Rejected alone does not tell,
    // since putting off gives it too.
    bool ignored;
};

void PrintTo(const AnswerCase& answerCase, std::ostream* out)
{
    *out << answerCase.name;
}

// A free function because the answers in the table are lambdas that get only the dialog, not the
// fixture.
QPushButton* button(UserNotofication& question, const char* name)
{
    return question.findChild<QPushButton*>(QString::fromLatin1(name));
}

class UserNotoficationAnswerTest : public UserNotoficationTest, public ::testing::WithParamInterface<AnswerCase>
{
};

// The store is looked at twice, as the dialog finishes and after exec(), so the choice must be
// saved by the time the dialog reports its end.
TEST_P(UserNotoficationAnswerTest, EndsWithTheResultOfTheAnswer)
{
    offer(penUpdate(GetParam().mandatory));
    question.updateView();
    bool ignoredWhenClosed = false;
    // finished() is emitted before exec() returns, which makes it the earlier of the two moments.
    QObject::connect(&question, &QDialog::finished,
                     [&] { ignoredWhenClosed = Vellora::Settings().isUpdateIgnored(kCode); });
    // Queued before exec() blocks, so it runs once the dialog's loop has started.
    QTimer::singleShot(0, &question, [this] { GetParam().answer(question); });

    EXPECT_EQ(question.exec(), GetParam().result);
    EXPECT_EQ(ignoredWhenClosed, GetParam().ignored);
    EXPECT_EQ(Vellora::Settings().isUpdateIgnored(kCode), GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UserNotoficationAnswerTest,
    ::testing::Values(
        AnswerCase{"install", false, [](UserNotofication& q) { button(q, "pshYes")->click(); }, QDialog::Accepted,
                   false},
        AnswerCase{"enter installs", false, [](UserNotofication& q) { QTest::keyClick(&q, Qt::Key_Return); },
                   QDialog::Accepted, false},
        AnswerCase{"not now", false, [](UserNotofication& q) { button(q, "pshNo")->click(); }, QDialog::Rejected,
                   false},
        AnswerCase{"escape", false, [](UserNotofication& q) { QTest::keyClick(&q, Qt::Key_Escape); }, QDialog::Rejected,
                   false},
        AnswerCase{"window closed", false, [](UserNotofication& q) { q.close(); }, QDialog::Rejected, false},
        AnswerCase{"ignore update", false,
                   [](UserNotofication& q) {
                       // The ignore button comes into view only with the details, so they are
                       // opened first, as a user would.
                       button(q, "pshDetails")->click();
                       button(q, "pshSkip")->click();
                   },
                   QDialog::Rejected, true},
        AnswerCase{"mandatory not now", true, [](UserNotofication& q) { button(q, "pshNo")->click(); },
                   QDialog::Rejected, false},
        AnswerCase{"mandatory install", true, [](UserNotofication& q) { button(q, "pshYes")->click(); },
                   QDialog::Accepted, false}),
    CaseNameOf());

// With no offer() before updateView() the list is empty. Ignoring then has no update to act on and
// must leave the dialog open.
TEST_F(UserNotoficationTest, WithoutAnUpdateIgnoreChangesNothing)
{
    question.updateView();
    question.show();
    question.ignoreUpdate();

    EXPECT_TRUE(question.isVisible());
    EXPECT_EQ(part<QTreeWidget>("treeWidget")->topLevelItemCount(), 0);
}

// An invalid colour in the last two fields stands for no icon of its own, and the test turns it
// into a different check for each.
struct IconCase
{
    const char* name;
    bool mainIcon;
    bool productIcon;
    QColor windowIcon;  // invalid: the application's icon stays
    QColor logo;        // invalid: no logo
};

void PrintTo(const IconCase& iconCase, std::ostream* out)
{
    *out << iconCase.name;
}

class UserNotoficationIconTest : public UserNotoficationTest, public ::testing::WithParamInterface<IconCase>
{
};

TEST_P(UserNotoficationIconTest, TheWindowPrefersTheMainIconAndTheLogoTheProductIcon)
{
    // The application's icon is shared by the whole process. Setting a known one replaces what an
    // earlier case left and gives "unchanged" a colour to check.
    QPixmap applicationIcon(16, 16);
    applicationIcon.fill(kYellow);
    QApplication::setWindowIcon(applicationIcon);
    Vellora::Config* config = Vellora::Config::Instance();
    if (GetParam().mainIcon) {
        const QString mainIcon = QDir::temp().filePath(QStringLiteral("main.png"));
        ASSERT_TRUE(writeSolidImage(mainIcon, kRed));
        config->setMainIcon(mainIcon);
    }
    if (GetParam().productIcon) {
        // A copy, which takes effect only through setProduct().
        Vellora::Product product = config->product();
        product.setIconUrl(QStringLiteral("http://127.0.0.1:9/icons/pen.png"));
        config->setProduct(product);
        // Written to the product's local icon path, so no download is needed.
        ASSERT_TRUE(writeSolidImage(product.getLocalIcon(), kBlue));
    }
    offer(penUpdate(false));

    question.updateView();

    // For "neither" the colour is invalid, so yellow is expected; for "both" it is red.
    const QColor expectedWindowIcon = GetParam().windowIcon.isValid() ? GetParam().windowIcon : kYellow;
    EXPECT_EQ(centreOf(question.windowIcon().pixmap(64)), expectedWindowIcon);
    // The application's icon must follow the window's, not just the dialog's.
    EXPECT_EQ(centreOf(QApplication::windowIcon().pixmap(64)), expectedWindowIcon);
    auto* logo = part<QLabel>("labelLogo");
    EXPECT_EQ(logo->isVisibleTo(&question), GetParam().logo.isValid());
    if (GetParam().logo.isValid()) {
        const QPixmap shown = logo->pixmap(Qt::ReturnByValue);
        // The logo is always shown 64 pixels high.
        EXPECT_EQ(shown.height(), 64);
        EXPECT_EQ(centreOf(shown), GetParam().logo);
    }
}

// The two orders of preference differ only in the last row: the window takes red, the logo blue.
// With a single icon, both use it.
INSTANTIATE_TEST_SUITE_P(Icons, UserNotoficationIconTest,
                         ::testing::Values(IconCase{"neither", false, false, QColor(), QColor()},
                                           IconCase{"main icon only", true, false, kRed, kRed},
                                           IconCase{"product icon only", false, true, kBlue, kBlue},
                                           IconCase{"both", true, true, kRed, kBlue}),
                         CaseNameOf());

}  // namespace
