// The message viewer on the offscreen platform, with the real event loop,
// the real settings store and pages from a loopback HTTP server.
#include "loopbackhttpserver.h"
#include "testdeadline.h"
#include "messagelist.h"
#include "testimages.h"
#include "usermessages.h"

#include "parameters/config.h"
#include "fetch/localfile.h"
#include "store/settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Vellora::Config;
using Vellora::Message;

namespace {

// The code doubles as the title, so a label such as "A (1/3)" names the message by the code it was
// made with. The defaults give a message for the viewer itself, with no link.
Message message(const QString& code, const QString& body, bool external = false, const QString& link = QString())
{
    Message m;
    m.setCode(code);
    m.setTitle(code);
    m.setMessage(body);
    m.setOpenExternal(external);
    m.setLink(link);
    return m;
}

// Calls the filter directly, with a lambda in place of the settings store. Recorded messages are
// dropped first and the external rule applies to what is left: with A and C external and B not,
// the result is B alone, but once B is recorded it is A and C. The answer's order is kept.
TEST(MessagesToShow, Table)
{
    const struct
    {
        const char* name;
        QList<Message> answer;
        QStringList recorded;
        QStringList expected;
    } cases[] = {
        {"none", {}, {}, {}},
        {"all in the viewer", {message("A", "a"), message("B", "b")}, {}, {"A", "B"}},
        {"recorded ones dropped", {message("A", "a"), message("B", "b")}, {"A"}, {"B"}},
        {"external ones wait while the viewer has some",
         {message("A", "", true), message("B", "b"), message("C", "", true)},
         {},
         {"B"}},
        {"only external ones stay", {message("A", "", true), message("C", "", true)}, {}, {"A", "C"}},
        {"external ones stay when the viewer's are recorded",
         {message("A", "", true), message("B", "b"), message("C", "", true)},
         {"B"},
         {"A", "C"}},
    };
    for (const auto& c : cases) {
        QStringList codes;
        for (const Message& m :
             messagesToShow(c.answer, [&](const QString& code) { return c.recorded.contains(code); }))
            codes << m.getCode();
        // The case name goes into the failure text, since all rows run within one test.
        EXPECT_EQ(codes, c.expected) << c.name;
    }
}

// The links the desktop was handed, by scheme.
class DesktopRecorder : public QObject
{
    Q_OBJECT

public:
    // While this object lives, QDesktopServices passes links of these schemes to open() instead of
    // starting a program. "file" is among them so that a local link handed on by mistake would
    // turn up in the list.
    DesktopRecorder()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are registered for the whole process, so they are taken back before their
    // receiver goes.
    ~DesktopRecorder() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // In the order they were handed over; an empty list means that no link of the registered
    // schemes reached the desktop.
    QStringList opened;

public slots:
    // Found by its name through the meta-object, so it has to stay a slot and match the string
    // given to setUrlHandler().
    void open(const QUrl& url) { opened << url.toString(); }
};

// Messages reach the viewer through the process-wide Config: answer() puts them there and
// serviceDone() makes the viewer take them up. What was read is checked in the settings store, not
// in the viewer.
class Viewer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The run parameters belong to the process: each case starts from fresh ones, as a run does.
        Config* config = Config::Instance();
        *config = Config();
        config->setKey(QStringLiteral("viewer-key"));
        config->setSingleMode(true);
        config->setProductCode(QStringLiteral("P1"));
        config->setVersion(QStringLiteral("1.0"));
        // logText() reads this file back to check what the viewer logged.
        config->setLogging(logFile);
        Vellora::Product product;
        // The window titles begin with this name, as in "Pen Tablet - Messages".
        product.setName(QStringLiteral("Pen Tablet"));
        config->setProduct(product);
        // Built last, when the configuration is already filled in.
        viewer = std::make_unique<UserMessages>();
    }

    void TearDown() override
    {
        // The viewer goes before the configuration it works with is reset.
        viewer.reset();
        // The process-wide icons go with the test that set them.
        Config::Instance()->setMainIcon(QString());
        Config::Instance()->setProduct(Vellora::Product());
    }

    static void answer(const QList<Message>& messages)
    {
        // Without this, a second answer in the same test would add to the first. The product
        // stays: the titles expected after this call still carry its name.
        Config::Instance()->clear();
        for (const Message& m : messages)
            Config::Instance()->addMessage(m);
    }

    // Runs the event loop while action acts; the run code the viewer ends it
    // with, or -1 when it has not ended it within the tests' deadline.
    static int runCode(const std::function<void()>& action)
    {
        // Queued rather than called, because an exit() made before exec() has started has no
        // effect and the run would then last until the deadline.
        QTimer::singleShot(0, action);
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // The timer is local, so it dies on return and a late time-out cannot end the loop of a
        // later call.
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        giveUp.start(testDeadlineMs());
        return QApplication::exec();
    }

    // Shows the answer: true when the viewer is on screen (the run goes on).
    bool showAnswer(const QList<Message>& messages)
    {
        // The window must be up when serviceDone() returns, as no event loop runs before the
        // check. Called again on the same viewer, this replaces the messages it showed.
        answer(messages);
        viewer->serviceDone();
        return viewer->isVisible();
    }

    // Looks the widget up by its object name. The callers use the result at once, so these names
    // must match those set in the viewer.
    template <typename Widget>
    Widget* part(const char* name) const
    {
        return viewer->findChild<Widget*>(QString::fromLatin1(name));
    }
    QString label() const { return part<QLabel>("label")->text(); }
    // Plain text, so a body given as markup is compared without its tags.
    QString body() const { return part<QTextBrowser>("textBrowser")->toPlainText(); }
    // Asks through a new Settings object each time, so the result comes from what was stored and
    // not from state held by the viewer.
    static bool recorded(const char* code)
    {
        return Vellora::Settings().messageShownAndLoaded(QString::fromLatin1(code));
    }
    // A log that cannot be opened reads as empty, so a check for a line in it fails instead of
    // stopping the test.
    QString logText() const
    {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    const QString logFile = QDir::temp().filePath(QStringLiteral("viewer.log"));
    // A pointer, so that TearDown() can end the viewer early and a test can start over with a new
    // one.
    std::unique_ptr<UserMessages> viewer;
};

TEST_F(Viewer, NothingToShowEndsWith101WithoutAWindow)
{
    // The two flags make the store count the message as read, which recorded() would confirm.
    Vellora::Settings().setMessage(message("OLD", "seen"), true, true);
    // An empty answer and one whose only message was already read must end alike.
    for (const QList<Message>& messages : {QList<Message>{}, QList<Message>{message("OLD", "seen")}}) {
        answer(messages);
        EXPECT_EQ(runCode([this] { viewer->serviceDone(); }), 101);
        EXPECT_FALSE(viewer->isVisible());
    }
}

// The arrows stop at both ends and do not wrap round. Reading removes the current message and
// starts again at the first one left, not at the next one.
TEST_F(Viewer, StepsThroughThreeAndReadingGoesOnWithTheFirstLeft)
{
    ASSERT_TRUE(showAnswer({message("A", "body a"), message("B", "body b"), message("C", "body c")}));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Pen Tablet - Messages"));
    EXPECT_EQ(label(), QStringLiteral("A (1/3)"));
    EXPECT_EQ(body(), QStringLiteral("body a"));
    EXPECT_FALSE(part<QToolButton>("toolLeft")->isEnabled());
    EXPECT_TRUE(part<QToolButton>("toolRight")->isEnabled());

    // Two steps from "A (1/3)" reach the last message.
    QTest::mouseClick(part<QToolButton>("toolRight"), Qt::LeftButton);
    QTest::mouseClick(part<QToolButton>("toolRight"), Qt::LeftButton);
    EXPECT_EQ(label(), QStringLiteral("C (3/3)"));
    EXPECT_FALSE(part<QToolButton>("toolRight")->isEnabled());
    QTest::mouseClick(part<QToolButton>("toolLeft"), Qt::LeftButton);
    EXPECT_EQ(label(), QStringLiteral("B (2/3)"));

    // B is read from the middle: of A, B and C the first left is A and two remain, hence "A (1/2)"
    // and not C.
    QTest::mouseClick(part<QPushButton>("pshRead"), Qt::LeftButton);
    EXPECT_EQ(label(), QStringLiteral("A (1/2)"));
    EXPECT_EQ(body(), QStringLiteral("body a"));
    EXPECT_TRUE(recorded("B"));
    EXPECT_FALSE(recorded("A"));
    EXPECT_FALSE(recorded("C"));

    // This reads A and leaves only C. The next click reads C and ends the run, so it has to happen
    // inside the event loop for its code to be seen.
    QTest::mouseClick(part<QPushButton>("pshRead"), Qt::LeftButton);
    EXPECT_EQ(runCode([this] { QTest::mouseClick(part<QPushButton>("pshRead"), Qt::LeftButton); }), 0);
    EXPECT_TRUE(recorded("A"));
    EXPECT_TRUE(recorded("C"));
}

// With a single message the title is in the singular, the label has no count and the arrows are
// hidden, not just disabled.
TEST_F(Viewer, OneMessageHasNoArrowsAndReadingItCloses)
{
    ASSERT_TRUE(showAnswer({message("A", "only one")}));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Pen Tablet - Message"));
    EXPECT_EQ(label(), QStringLiteral("A"));
    EXPECT_FALSE(part<QToolButton>("toolLeft")->isVisible());
    EXPECT_FALSE(part<QToolButton>("toolRight")->isVisible());
    EXPECT_EQ(part<QPushButton>("pshRead")->text(), QStringLiteral("Mark as read and close"));
    EXPECT_EQ(runCode([this] { QTest::mouseClick(part<QPushButton>("pshRead"), Qt::LeftButton); }), 0);
    EXPECT_TRUE(recorded("A"));
}

TEST_F(Viewer, TheWindowIconIsTheProductsBeforeTheMainIcon)
{
    Config* config = Config::Instance();
    const QString mainIcon = QDir::temp().filePath(QStringLiteral("viewer-main.png"));
    // Red for the main icon and green for the product's, so one pixel tells which was taken.
    ASSERT_TRUE(writeSolidImage(mainIcon, Qt::red));
    config->setMainIcon(mainIcon);
    // A copy: the changes count only once it is handed back with setProduct(). Starting from the
    // current product keeps its name.
    Vellora::Product product = config->product();
    product.setIconUrl(QStringLiteral("http://127.0.0.1:9/icons/pen.png"));
    Vellora::LocalFile::getDownloadPath();  // made as the downloader makes it
    // The image is written straight to the local path the product gives for its icon, so the test
    // needs no download.
    ASSERT_TRUE(writeSolidImage(product.getLocalIcon(), Qt::green));
    config->setProduct(product);

    ASSERT_TRUE(showAnswer({message("A", "with an icon")}));
    const QImage icon = viewer->windowIcon().pixmap(64).toImage();
    ASSERT_FALSE(icon.isNull());
    // The centre of a solid image keeps its colour whatever the scaling does at the edges.
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::green));
}

// 103 tells putting off apart from 101, nothing to show, and 0, all read. Two messages are shown
// so that neither the current nor the waiting one may be recorded.
TEST_F(Viewer, EveryWayOfPuttingOffEndsWith103AndRecordsNothing)
{
    const struct
    {
        const char* name;
        std::function<void(UserMessages&)> putOff;
    } cases[] = {
        {"Not Now", [](UserMessages& v) { QTest::mouseClick(v.findChild<QPushButton*>("pshClose"), Qt::LeftButton); }},
        {"Escape", [](UserMessages& v) { QTest::keyClick(&v, Qt::Key_Escape); }},
        {"the window's close", [](UserMessages& v) { v.close(); }},
        {"#onClose", [](UserMessages& v) { v.openLink(QUrl(QStringLiteral("#onClose"))); }},
    };
    for (const auto& c : cases) {
        // The way tried before has closed its viewer, so each one gets its own.
        viewer = std::make_unique<UserMessages>();
        ASSERT_TRUE(showAnswer({message("A", "a"), message("B", "b")})) << c.name;
        EXPECT_EQ(runCode([&] { c.putOff(*viewer); }), 103) << c.name;
        EXPECT_FALSE(recorded("A")) << c.name;
        EXPECT_FALSE(recorded("B")) << c.name;
    }
}

// Anchors in a message body reach the viewer through openLink(). Their effect is waited for, not
// expected on return.
TEST_F(Viewer, TheAnchorsActLikeTheButtonsAndASecondReadDoesNothing)
{
    ASSERT_TRUE(showAnswer({message("A", "a"), message("B", "b")}));
    viewer->openLink(QUrl(QStringLiteral("#onRight")));
    ASSERT_TRUE(waitUntil([this] { return label() == QStringLiteral("B (2/2)"); }));
    viewer->openLink(QUrl(QStringLiteral("#onLeft")));
    ASSERT_TRUE(waitUntil([this] { return label() == QStringLiteral("A (1/2)"); }));
    viewer->openLink(QUrl(QStringLiteral("#onRead")));
    // Once A is read B is the only one left, so the label loses its count.
    ASSERT_TRUE(waitUntil([this] { return label() == QStringLiteral("B"); }));
    // A doubled read of the last message: the second finds none current.
    EXPECT_EQ(runCode([this] {
                  // Both calls are made before control returns to the event loop, so the second
                  // comes before the run can end. The code must still be 0.
                  viewer->openLink(QUrl(QStringLiteral("#onRead")));
                  viewer->openLink(QUrl(QStringLiteral("#onRead")));
              }),
              0);
    EXPECT_TRUE(recorded("A"));
    EXPECT_TRUE(recorded("B"));
}

TEST_F(Viewer, ExternalMessagesWaitWhileTheViewerHasOthers)
{
    const QList<Message> messages = {message("A", "", true, QStringLiteral("https://news.example/a")),
                                     message("B", "shown here"),
                                     message("C", "", true, QStringLiteral("https://news.example/c"))};
    ASSERT_TRUE(showAnswer(messages));
    EXPECT_EQ(label(), QStringLiteral("B"));
    // Reading B ends the run although A and C are still unread. They stay unrecorded, so a later
    // run can offer them.
    EXPECT_EQ(runCode([this] { QTest::mouseClick(part<QPushButton>("pshRead"), Qt::LeftButton); }), 0);
    EXPECT_FALSE(recorded("A"));
    EXPECT_FALSE(recorded("C"));
}

// Clicks the question box's button with this text once it is up.
void answerQuestion(const QString& buttonText)
{
    QTimer::singleShot(0, [buttonText] {
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Pen Tablet - Message"));
        // If no button has this text nothing is clicked and the box stays open.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText)
                button->click();
        }
    });
}

TEST_F(Viewer, AnExternalMessageIsOfferedAndRecordedOnlyWhenTheBrowserTookIt)
{
    // With B already read only external messages are left, so the viewer offers them instead of
    // waiting.
    Vellora::Settings().setMessage(message("B", "read before"), true, true);
    const QList<Message> messages = {message("A", "", true, QStringLiteral("https://news.example/a")),
                                     message("B", "read before"),
                                     message("C", "", true, QStringLiteral("https://news.example/c"))};
    // Lives through all the runs below, so its list adds up over them.
    DesktopRecorder desktop;
    answer(messages);
    // Declining also ends the run with 0. It opens nothing and leaves A unrecorded.
    EXPECT_EQ(runCode([this] {
                  answerQuestion(QStringLiteral("Not now"));
                  viewer->serviceDone();
              }),
              0);
    EXPECT_EQ(desktop.opened, QStringList());
    EXPECT_FALSE(recorded("A"));

    // The answer is unchanged and A is still unrecorded, so A is offered again. C is not reached:
    // one run offers one external message.
    EXPECT_EQ(runCode([this] {
                  answerQuestion(QStringLiteral("Yes"));
                  viewer->serviceDone();
              }),
              0);
    EXPECT_EQ(desktop.opened, QStringList{QStringLiteral("https://news.example/a")});
    EXPECT_TRUE(recorded("A"));
    EXPECT_FALSE(recorded("C"));

    // A link the browser may not take leaves the message for a later run.
    answer({message("D", "", true, QStringLiteral("file:///etc/hostname"))});
    EXPECT_EQ(runCode([this] {
                  answerQuestion(QStringLiteral("Yes"));
                  viewer->serviceDone();
              }),
              0);
    // Still only A's link. The recorder takes "file" links too, so D's was not handed over at all.
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_FALSE(recorded("D"));
}

TEST_F(Viewer, LinksToLocalFilesAreNeitherShownNorHandedOn)
{
    DesktopRecorder desktop;
    ASSERT_TRUE(showAnswer({message("A", "<p>a</p>"), message("B", "b")}));
    // A full file URL, a relative path and an absolute path without a scheme.
    for (const char* link : {"file:///etc/hostname", "relative/page.html", "/etc/hostname"})
        viewer->openLink(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(desktop.opened, QStringList());
    EXPECT_TRUE(logText().contains(QStringLiteral("LOG: Link not opened: file:///etc/hostname \n")))
        << logText().toStdString();
    // The same viewer does hand on web and mail links, so the empty list above is not due to a
    // recorder that hears nothing.
    viewer->openLink(QUrl(QStringLiteral("https://news.example/more")));
    viewer->openLink(QUrl(QStringLiteral("mailto:news@example.com")));
    EXPECT_EQ(desktop.opened,
              (QStringList{QStringLiteral("https://news.example/more"), QStringLiteral("mailto:news@example.com")}));

    // The view does not follow a link itself.
    auto* view = part<QTextBrowser>("textBrowser");
    view->setHtml(QStringLiteral("<a href=\"file:///etc/hostname\">LINK</a>"));
    QTextCursor cursor(view->document());
    // Just behind the first letter, so the rectangle lies within the link's text. It is in
    // viewport coordinates, which is why the click goes to the viewport.
    cursor.setPosition(1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cursorRect(cursor).center());
    EXPECT_EQ(view->toPlainText(), QStringLiteral("LINK"));
    // Following the link would have set a source and replaced the text.
    EXPECT_TRUE(view->source().isEmpty());

    // A link-only message with a local link shows nothing, and reading goes on.
    ASSERT_TRUE(showAnswer({message("L", "", false, QStringLiteral("file:///etc/hostname")), message("B", "b")}));
    EXPECT_EQ(body(), QString());
    viewer->openLink(QUrl(QStringLiteral("#onRead")));
    ASSERT_TRUE(waitUntil([this] { return label() == QStringLiteral("B"); }));
    // Reading records the message even though its page was never shown.
    EXPECT_TRUE(recorded("L"));
}

TEST_F(Viewer, ALinkOnlyMessageIsFetchedOnceAndNeverShowsUnderAnotherTitle)
{
    LoopbackHttpServer server;
    const QString page = QStringLiteral("/news/page.html");
    // The request is counted but left unanswered until release(), which gives the test time to
    // step away during the fetch.
    server.serve(page, {QByteArray(), 200, true});
    const QString link = server.url(page).toString();
    ASSERT_TRUE(showAnswer({message("A", "body a"), message("L", "", false, link)}));
    EXPECT_EQ(body(), QStringLiteral("body a"));

    // Stepping to the link-only message clears the view at once.
    QTest::mouseClick(part<QToolButton>("toolRight"), Qt::LeftButton);
    EXPECT_EQ(label(), QStringLiteral("L (2/2)"));
    EXPECT_EQ(body(), QString());
    // Only a request already under way can deliver its page late, so the step back waits for it.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(page) == 1; }));

    // Back before the page arrives: it must not replace A's body.
    QTest::mouseClick(part<QToolButton>("toolLeft"), Qt::LeftButton);
    server.release(page, {QByteArrayLiteral("<p>the page</p>")});
    // The view decides as it stores the page.
    ASSERT_TRUE(
        waitUntil([] { return QFile::exists(Vellora::LocalFile::getCachePath() + QStringLiteral("page.html")); }));
    // The page is stored by now, so a wrong replacement would be visible here.
    EXPECT_EQ(label(), QStringLiteral("A (1/2)"));
    EXPECT_EQ(body(), QStringLiteral("body a"));

    QTest::mouseClick(part<QToolButton>("toolRight"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return body() == QStringLiteral("the page"); }));
    // The second visit shows the stored page, so the count stays at one.
    EXPECT_EQ(server.requestCount(page), 1);
}

}  // namespace

#include "usermessages_test.moc"
