// What a hostile page or another local user can do to the three HTML views
// (the update question's details, the update manager's release notes and the
// message viewer): links, image bombs and planted cache folders.
#include "imagebomb.h"
#include "loopbackhttpserver.h"
#include "testimages.h"
#include "textbrowser.h"

#include "casename.h"
#include "childtest.h"
#include "parameters/config.h"
#include "fetch/localfile.h"
#include "multiappdialog.h"
#include "store/settings.h"
#include "testdeadline.h"
#include "usermessages.h"
#include "usernotofication.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Vellora::TextBrowser;

const QColor kGreen(0, 255, 0);

// The three dialogs, each with its HTML view shown.
class ThreeViews
{
public:
    ThreeViews()
    {
        for (QDialog* dialog :
             {static_cast<QDialog*>(&question), static_cast<QDialog*>(&manager), static_cast<QDialog*>(&viewer)}) {
            auto* view = dialog->findChild<TextBrowser*>(QStringLiteral("textBrowser"));
            dialog->show();
            view->show();
            view->resize(400, 300);
            views.append(view);
        }
    }

    QList<TextBrowser*> views;
    static const char* name(int index)
    {
        static const char* const names[] = {"update question", "update manager", "message viewer"};
        return names[index];
    }

private:
    UserNotofication question;
    MultiAppDialog manager;
    UserMessages viewer;
};

QString imageTag(const QUrl& url)
{
    return QStringLiteral("<img src=\"%1\" width=\"16\" height=\"16\">").arg(url.toString());
}

QByteArray fileContent(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LogFile
{
public:
    LogFile()
    {
        QFile::remove(path);
        Vellora::Config::Instance()->setLogging(path);
    }
    int count(const QString& text) const { return QString::fromUtf8(fileContent(path)).count(text); }

private:
    const QString path = QDir::temp().filePath(QStringLiteral("views.log"));
};

// Takes the links that would reach the desktop, for every scheme the table uses.
class DesktopRecorder : public QObject
{
    Q_OBJECT

public:
    DesktopRecorder()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~DesktopRecorder() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }

private:
    static constexpr const char* kSchemes[] = {"", "javascript", "data", "smb", "file", "http", "https", "mailto"};
};

void clickFirstCharacter(QTextBrowser* view)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cursorRect(cursor).center());
}

TEST(HtmlViewLinks, OnlyWebAndMailLinksReachTheDesktopAndNoneIsFollowed)
{
    const struct
    {
        const char* link;
        bool handedOn;
    } cases[] = {
        {"javascript:alert(1)", false},  {"data:text/html,<b>x</b>", false}, {"smb://host/share/setup.exe", false},
        {"file:///etc/passwd", false},   {"notes/other.html", false},        {"/etc/passwd", false},
        {"http://news.example/a", true}, {"https://news.example/b", true},   {"mailto:news@example.com", true},
    };
    LogFile log;
    ThreeViews dialogs;
    for (int index = 0; index < dialogs.views.size(); ++index) {
        TextBrowser* view = dialogs.views[index];
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ThreeViews::name(index)) + ": " + c.link);
            DesktopRecorder desktop;
            view->setHtml(QStringLiteral("<a href=\"%1\">LINK</a>").arg(QString::fromLatin1(c.link).toHtmlEscaped()));
            const QString before = view->toHtml();
            clickFirstCharacter(view);
            EXPECT_EQ(desktop.opened, c.handedOn ? QStringList{QString::fromLatin1(c.link)} : QStringList());
            EXPECT_EQ(view->toHtml(), before);
            EXPECT_TRUE(view->source().isEmpty());
        }
    }
    EXPECT_EQ(log.count(QStringLiteral("LOG: Link not opened: javascript:")), 3);
}

// A page's style sheet is not read from this machine: a device that never
// ends would hold the view for ever.
TEST(HtmlViewLinks, AStyleSheetOnThisMachineIsNotRead)
{
    QTemporaryDir directory;
    const QString sheet = directory.filePath(QStringLiteral("red.css"));
    QFile file(sheet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("p { background-color: #00ff00; }");
    file.close();
    TextBrowser view;
    view.resize(400, 300);
    view.show();
    for (const QString& link : {QUrl::fromLocalFile(sheet).toString(), sheet}) {
        view.setHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                                    "<body><p>some text with a background</p></body></html>")
                         .arg(link));
        EXPECT_FALSE(shows(view.viewport(), kGreen)) << link.toStdString();
    }
}

constexpr long kPeakKibibytes = 200 * 1024;

// Runs the current test in a child with the images made by the parent in a
// folder it names in VE_IMAGE_BOMBS, and measures the child's peak memory
// from outside.
void runInChildWithImages(const QList<QPair<QString, QByteArray>>& images)
{
    QTemporaryDir folder;
    for (const auto& image : images) {
        QFile file(folder.filePath(image.first));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image.second);
    }
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VE_IMAGE_BOMBS"), folder.path());
    const ProgramResult child = runCurrentTestInChild(
        {QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("peak resident kibibytes: %M")}, extra,
        testDeadlineMs(std::chrono::minutes(5)));
    EXPECT_TRUE(childTestPassed(child));
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("peak resident kibibytes: (\\d+)"))
                                             .match(QString::fromUtf8(child.standardError));
    ASSERT_TRUE(peak.hasMatch()) << child.standardError.toStdString();
    EXPECT_LT(peak.captured(1).toLong(), kPeakKibibytes);
}

// Serves each file the parent made under its own name.
void serveImages(LoopbackHttpServer& server, const QStringList& names)
{
    const QDir images(qEnvironmentVariable("VE_IMAGE_BOMBS"));
    for (const QString& name : names)
        server.serve(QLatin1Char('/') + name, {fileContent(images.filePath(name))});
}

const QStringList kBombs = {"bit.png", "grey.png", "screen.gif"};

// The bombs are made by the parent and served by the child.
TEST(HtmlViewImages, BombsAreLeftOutAndTheViewsGoOn)
{
    if (!isTestChild()) {
        runInChildWithImages({{kBombs[0], blackPng(46000, 46000, 1)},
                              {kBombs[1], blackPng(16384, 16384, 8)},
                              {kBombs[2], screenGif(16383, 16383)}});
        return;
    }

    LoopbackHttpServer server;
    LogFile log;
    serveImages(server, kBombs);
    server.serve(QStringLiteral("/small.png"), {solidImage(kGreen, "PNG")});
    ThreeViews dialogs;
    QString bombTags;
    for (const QString& bomb : kBombs)
        bombTags += imageTag(server.url(QLatin1Char('/') + bomb));
    for (int index = 0; index < dialogs.views.size(); ++index) {
        SCOPED_TRACE(ThreeViews::name(index));
        TextBrowser* view = dialogs.views[index];
        // Each view fetches for itself: a refused image leaves no cache file behind.
        view->setHtml(QStringLiteral("<p>notes</p>") + bombTags);
        ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("LOG: Image left out:")) == 3 * (index + 1); }));
        EXPECT_EQ(log.count(QStringLiteral("46000 x 46000 pixels is more than 4096 x 4096")), index + 1);
        EXPECT_EQ(log.count(QStringLiteral("16384 x 16384 pixels is more than 4096 x 4096")), index + 1);
        EXPECT_EQ(log.count(QStringLiteral("screen.gif 16383 x 16383 pixels is more than 4096 x 4096")), index + 1);
        EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("notes")));
        view->setHtml(imageTag(server.url(QStringLiteral("/small.png"))));
        EXPECT_TRUE(waitUntil([&] { return shows(view->viewport(), kGreen); }));
    }
}

// Images each within the bound, 4 MiB each decoded and 16 MiB each as a
// view holds them, on one page: four fit the page's 64 MiB, the rest are
// left out, and the page shows.
TEST(HtmlViewImages, APagesImagesTogetherStayWithinItsBudget)
{
    QStringList names;
    for (int index = 0; index < 60; ++index)
        names << QStringLiteral("grey%1.png").arg(index);
    if (!isTestChild()) {
        const QByteArray grey = blackPng(2048, 2048, 8);
        QList<QPair<QString, QByteArray>> images;
        for (const QString& name : names)
            images.append({name, grey});
        runInChildWithImages(images);
        return;
    }

    LoopbackHttpServer server;
    LogFile log;
    serveImages(server, names);
    TextBrowser view;
    view.resize(400, 300);
    view.show();
    QString page = QStringLiteral("<p>notes</p>");
    for (const QString& name : names)
        page += imageTag(server.url(QLatin1Char('/') + name));
    view.setHtml(page);
    const QString overBudget = QStringLiteral("bytes left of the page's 67108864 \n");
    // Those that fit are decoded off the GUI thread and kept once decoded.
    auto cached = [] {
        return QDir(Vellora::LocalFile::getDownloadPath() + QStringLiteral("/")).entryList({"cachegrey*"}).size();
    };
    ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("LOG: Image left out:")) == 56 && cached() == 4; }))
        << log.count(QStringLiteral("LOG: Image left out:")) << " " << cached();
    EXPECT_EQ(log.count(overBudget), 56);
    EXPECT_EQ(cached(), 4);
    EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("notes")));
}

// The documents a view shows one after another, each with images of 16 MiB
// as held: four fill a document's budget. Each image is counted once on its
// document, however often the document is laid out again; each document
// starts a budget of its own, and counts an image the view fetched before.
struct BudgetCase
{
    const char* name;
    QList<QList<int>> documents;  // the images of each, by number
    QList<int> leftOut;           // the number of images left out on each
};

void PrintTo(const BudgetCase& budgetCase, std::ostream* out)
{
    *out << budgetCase.name;
}

class HtmlViewBudget : public testing::TestWithParam<BudgetCase>
{
};

TEST_P(HtmlViewBudget, CountsEachImageOncePerDocument)
{
    LoopbackHttpServer server;
    LogFile log;
    const QByteArray grey = blackPng(2048, 2048, 8);
    auto name = [](int image) { return QStringLiteral("grey%1.png").arg(image); };
    for (int image = 0; image < 8; ++image)
        server.serve(QLatin1Char('/') + name(image), {grey});
    TextBrowser view;
    view.resize(400, 300);
    view.show();
    int leftOutBefore = 0;
    for (int index = 0; index < GetParam().documents.size(); ++index) {
        SCOPED_TRACE(index);
        const QList<int>& images = GetParam().documents[index];
        QString page = QStringLiteral("<p>document %1</p>").arg(index);
        for (const int image : images)
            page += imageTag(server.url(QLatin1Char('/') + name(image)));
        view.setHtml(page);
        // Each image is shown from its cache file or left out; the view is
        // laid out again as each arrives.
        ASSERT_TRUE(waitUntil([&] {
            view.viewport()->grab();
            int done = 0;
            for (const int image : images)
                done += QFile::exists(Vellora::LocalFile::getCachePath() + name(image))
                        || log.count(QStringLiteral("/%1 ").arg(name(image))) > 0;
            return done == images.size();
        }));
        for (int settle = 0; settle < 3; ++settle) {
            QCoreApplication::processEvents();
            view.viewport()->grab();
        }
        const int leftOut = log.count(QStringLiteral("LOG: Image left out:"));
        EXPECT_EQ(leftOut - leftOutBefore, GetParam().leftOut[index]);
        EXPECT_EQ(log.count(QStringLiteral("bytes left of the page's 67108864 \n")), leftOut);
        EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("document %1").arg(index)));
        leftOutBefore = leftOut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HtmlViewBudget,
    testing::Values(BudgetCase{"AnImageLaidOutAgainIsNotCountedAgain", {{0, 1, 2, 3, 4}}, {1}},
                    BudgetCase{"ANewDocumentStartsABudgetOfItsOwn", {{0, 1, 2, 3}, {4, 5, 6, 7}}, {0, 0}},
                    BudgetCase{"ThePageShownNextCountsAnImageFetchedBefore", {{0, 1, 2, 3}, {0, 4, 5, 6, 7}}, {0, 1}}),
    CaseNameOf());

// A folder or link that another user planted in the shared download place.
constexpr uid_t kUser = 64101;
constexpr uid_t kNeighbour = 64102;
const char kPlantedPage[] = "<p>PLANTED</p>";

bool own(const QString& path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, owner) == 0
           && (QFileInfo(path).isSymLink() || ::chmod(name.constData(), mode) == 0);
}

// The views of a user who is not root, run in a child as that user; the
// parent (root) plants what the neighbour would and looks afterwards.
class PlantedFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        Vellora::Config::Instance()->setKey(QStringLiteral("planted-key"));
        if (isTestChild())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "acting as two other users needs root";
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(own(base.path(), 0, 0711));
        ASSERT_TRUE(QDir(base.path()).mkpath(QStringLiteral("user/tmp")));
        ASSERT_TRUE(own(path("user"), kUser, 0700) && own(path("user/tmp"), kUser, 0700));
        ASSERT_TRUE(QDir(base.path()).mkdir(QStringLiteral("shared")));
        ASSERT_TRUE(own(path("shared"), 0, 01777));
    }

    QString path(const char* relative) const { return base.filePath(QString::fromLatin1(relative)); }

    testing::AssertionResult childAsUserPassed()
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("TMPDIR"), path("user/tmp"));
        extra.insert(QStringLiteral("VE_PLANTED"), base.path());
        const QString user = QString::number(kUser);
        return childTestPassed(
            runCurrentTestInChild({QStringLiteral("setpriv"), QStringLiteral("--reuid=") + user,
                                   QStringLiteral("--regid=") + user, QStringLiteral("--clear-groups")},
                                  extra));
    }

    // In the child: the served page and image are shown by a view that keeps
    // its cache under downloadPath.
    static void showServedPageAndImage(const QString& downloadPath)
    {
        Vellora::Settings().setDownloadPath(downloadPath);
        LoopbackHttpServer server;
        server.serve(QStringLiteral("/page.html"), {QByteArrayLiteral("<p>SERVED</p>")});
        server.serve(QStringLiteral("/pic.png"), {solidImage(kGreen, "PNG")});
        TextBrowser view;
        view.resize(400, 300);
        view.show();
        view.loadHtml(server.url(QStringLiteral("/page.html")));
        EXPECT_TRUE(waitUntil([&] { return view.toPlainText() == QStringLiteral("SERVED"); }))
            << view.toPlainText().toStdString();
        view.setHtml(imageTag(server.url(QStringLiteral("/pic.png"))));
        EXPECT_TRUE(waitUntil([&] { return shows(view.viewport(), kGreen); }));
    }

    static QString childBase() { return qEnvironmentVariable("VE_PLANTED"); }

    QTemporaryDir base{QStringLiteral("/tmp/ve-users-XXXXXX")};
};

TEST_F(PlantedFolders, AnotherUsersFoldersAndLinksGiveWayToAFolderOfOursInTheUsersCache)
{
    const QString hash = Vellora::Config::Instance()->getKeyHashed();
    if (isTestChild()) {
        showServedPageAndImage(childBase() + QStringLiteral("/shared"));
        // The child's own home is the user's: its cache folder is the user's.
        EXPECT_EQ(Vellora::LocalFile::getDownloadPath(),
                  qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Vellora/") + hash);
        return;
    }
    // The neighbour's folders, where ours would be, with a link where the
    // image's cache file goes and a page where the page's goes.
    const QString planted = path("shared/Vellora-64101/") + hash;
    ASSERT_TRUE(QDir().mkpath(planted) && QDir().mkpath(path("shared/Vellora")));
    ASSERT_TRUE(own(path("shared/Vellora"), kNeighbour, 0755));
    ASSERT_TRUE(own(path("shared/Vellora-64101"), kNeighbour, 0777) && own(planted, kNeighbour, 0777));
    const QString target = path("user/written-through.png");
    ASSERT_TRUE(QFile::link(target, planted + QStringLiteral("/cachepic.png")));
    ASSERT_TRUE(own(planted + QStringLiteral("/cachepic.png"), kNeighbour, 0));
    QFile page(planted + QStringLiteral("/cachepage.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly) && page.write(kPlantedPage) > 0);
    page.close();
    ASSERT_TRUE(own(page.fileName(), kNeighbour, 0644));

    EXPECT_TRUE(childAsUserPassed());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(fileContent(page.fileName()), QByteArray(kPlantedPage));
    EXPECT_EQ(QDir(planted).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("cachepage.html"), QStringLiteral("cachepic.png")}));
}

TEST_F(PlantedFolders, WithNoFolderOfOursThePageIsShownAndNothingStored)
{
    if (isTestChild()) {
        showServedPageAndImage(childBase() + QStringLiteral("/closed"));
        return;
    }
    ASSERT_TRUE(QDir(base.path()).mkdir(QStringLiteral("closed")) && own(path("closed"), 0, 0755));
    EXPECT_TRUE(childAsUserPassed());
    EXPECT_EQ(QDir(path("closed")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(path("shared")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace

#include "htmlviews_test.moc"
