/*
 * Runs a TextBrowser against a loopback HTTP server and checks what it requests, caches, logs and
 * paints. A typical test registers replies with server.serve(), gives the view HTML or the address
 * of a page, and waits until a colour, a text, a cache file or a log line shows that the download
 * has ended. Cache and log lie on disk outside the view and influence what a test sees, so the
 * fixture empties both before it creates the view. That something was not requested is judged from
 * the server's counts after a later event has arrived.
 */
#include "imagebomb.h"
#include "loopbackhttpserver.h"
#include "testimages.h"
#include "textbrowser.h"

#include "casename.h"
#include "parameters/config.h"
#include "fetch/localfile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using Vellora::TextBrowser;

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// One green pixel: Qt reads GIF but cannot write it.
const QByteArray kGreenGif = QByteArray::fromHex(
    "47494638396101000100800000"
    "00ff00000000"
    "2c00000000010001000002024401003b");

// Where a page shows its image, at %1: in its place, or as a background
// that the page's style names and the document takes when it reads the page.
const char* const kInPlace = "<img src=\"%1\" width=\"16\" height=\"16\">";
const char* const kStyleSheetBackground =
    "<html><head><style>body { background-image: url(%1) }</style></head><body><p>Notes</p></body></html>";
const char* const kBodyBackground = "<body background=\"%1\"><p>Notes</p></body>";
const char* const kCellBackground =
    "<table><tr><td style=\"background-image: url(%1)\" width=\"64\" height=\"64\">Notes</td></tr></table>";
// QString::arg() replaces every %1, so one address serves both places.
const char* const kInPlaceAndAsBackground =
    "<body style=\"background-image: url(%1)\"><p>Notes</p><img src=\"%1\" width=\"16\" height=\"16\"></body>";

QString imageTag(const QUrl& url)
{
    return QString::fromLatin1(kInPlace).arg(url.toString());
}

// Whether the widget, as painted now, has this colour at its bottom right.
bool showsInLastCorner(QWidget* widget, const QColor& colour)
{
    // The comparison is exact, unlike that of shows(), so it suits only lossless pictures. A 16 x
    // 16 image at the start of the page does not reach the last pixel of a 400 x 300 view, while a
    // repeated page background does.
    const QImage shot = widget->grab().toImage();
    return !shot.isNull() && shot.pixelColor(shot.width() - 1, shot.height() - 1) == colour;
}

// The cache path ends in the start of a file name, not in a separator, so the name is simply
// appended: "logo.png" becomes "cachelogo.png" in the download directory.
QString cacheFile(const QString& name)
{
    return Vellora::LocalFile::getCachePath() + name;
}

// A file that is missing or cannot be opened reads as empty, so logMentions() is simply false
// until the log exists.
QByteArray fileContent(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TextBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Vellora::Config::Instance()->setKey(QStringLiteral("view-test-key"));
        // What earlier tests logged or left in the cache goes.
        QFile::remove(logFile);
        QDir cache(Vellora::LocalFile::getDownloadPath());
        // A file left here could be shown without a request and would upset the request counts.
        // The assertion ends SetUp() and the test is then not run.
        for (const QString& name : cache.entryList(QDir::Files))
            ASSERT_TRUE(cache.remove(name));
        Vellora::Config::Instance()->setLogging(logFile);
        view = std::make_unique<TextBrowser>();
        view->resize(400, 300);
        view->show();
    }

    // Shows a page asked for now: whatever the view was still to ask the
    // server for earlier went out before it.
    bool showALaterPage()
    {
        server.serve(QStringLiteral("/later.html"), {QByteArrayLiteral("<p>Later</p>")});
        view->loadHtml(server.url(QStringLiteral("/later.html")));
        // The comparison is with the whole text, so the wait also fails if the page is added to
        // the old one instead of replacing it.
        return waitUntil([&] { return view->toPlainText() == QLatin1String("Later"); });
    }

    // The downloader logs every failed download; its line names the cache file.
    bool logMentions(const QString& text) const { return QString::fromUtf8(fileContent(logFile)).contains(text); }

    const QString logFile = QDir::temp().filePath(QStringLiteral("view.log"));
    LoopbackHttpServer server;
    // Declared after the server and so destroyed before it: the server is still there while the
    // view gives up its downloads.
    std::unique_ptr<TextBrowser> view;
};

TEST_F(TextBrowserTest, FetchesEachImageOnceAndShowsItFromItsCacheFile)
{
    // Only /a/logo.png is served. The page names it twice and /b/logo.png once, but the cache file
    // is named after the last part of the path, so all three share cachelogo.png and one request
    // is enough.
    server.serve(QStringLiteral("/a/logo.png"), {solidImage(kGreen, "PNG")});
    const QString html = QStringLiteral("<p>Notes</p>") + imageTag(server.url(QStringLiteral("/a/logo.png")))
                         + imageTag(server.url(QStringLiteral("/a/logo.png")))
                         + imageTag(server.url(QStringLiteral("/b/logo.png")));
    view->setHtml(html);
    EXPECT_FALSE(shows(view->viewport(), kGreen));

    ASSERT_TRUE(waitUntil([&] { return shows(view->viewport(), kGreen); }));
    EXPECT_TRUE(QFile::exists(QDir(Vellora::LocalFile::getDownloadPath()).filePath(QStringLiteral("cachelogo.png"))));
    // Nothing is waited for this time: the picture has to come from the cache file as soon as the
    // page is painted.
    view->setHtml(html);
    EXPECT_TRUE(shows(view->viewport(), kGreen));
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/a/logo.png")});
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Notes")));
}

TEST_F(TextBrowserTest, AFailedImageIsNotRequestedAgain)
{
    const QString html = imageTag(server.url(QStringLiteral("/missing.png")));
    view->setHtml(html);
    // Called for its grab(), which paints the view and so makes the document ask for the image if
    // it has not yet done so. The answer does not matter.
    shows(view->viewport(), kGreen);
    ASSERT_TRUE(waitUntil([&] { return logMentions(QStringLiteral("cachemissing.png")); }));

    view->setHtml(html);
    shows(view->viewport(), kGreen);
    EXPECT_EQ(server.requestCount(QStringLiteral("/missing.png")), 1);
    EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("missing.png"))));
}

TEST_F(TextBrowserTest, RemovesTheFilesItRequestedWhenDestroyedAndKeepsOthers)
{
    // This file is in the cache before the view asks for it. It is shown without a request, so it
    // does not belong to the view and has to outlive it.
    ASSERT_TRUE(writeSolidImage(cacheFile(QStringLiteral("old.png")), kRed));
    server.serve(QStringLiteral("/logo.png"), {solidImage(kGreen, "PNG")});
    server.serve(QStringLiteral("/page.html"), {QByteArrayLiteral("<p>Page</p>")});
    server.serve(QStringLiteral("/held.png"), {QByteArray(), 200, true});
    view->setHtml(imageTag(server.url(QStringLiteral("/old.png"))) + imageTag(server.url(QStringLiteral("/logo.png")))
                  + imageTag(server.url(QStringLiteral("/missing.png")))
                  + imageTag(server.url(QStringLiteral("/held.png"))));
    ASSERT_TRUE(waitUntil([&] { return shows(view->viewport(), kGreen); }));
    EXPECT_TRUE(shows(view->viewport(), kRed));
    // Cached but not shown: another document is on view.
    view->loadHtml(server.url(QStringLiteral("/page.html")));
    // Brings the downloads to different stages before the view goes: logo.png and page.html are
    // stored, missing.png has failed, and held.png is known only to have been requested.
    ASSERT_TRUE(waitUntil([&] {
        return logMentions(QStringLiteral("cachemissing.png")) && QFile::exists(cacheFile(QStringLiteral("page.html")))
               && server.requestCount(QStringLiteral("/held.png")) == 1;
    }));

    view.reset();
    // The directory is listed only after the last connection has closed, so a download that is
    // still ending cannot change it afterwards.
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    const QStringList left = QDir(Vellora::LocalFile::getDownloadPath()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("cacheold.png")});
    EXPECT_EQ(server.requestCount(QStringLiteral("/old.png")), 0);
}

TEST_F(TextBrowserTest, NeverReadsOrFetchesImagesOfOtherSchemes)
{
    const QString secret = QDir::temp().filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(writeSolidImage(secret, kRed));
    // A cache file of the same name must not be taken for it either.
    ASSERT_TRUE(QFile::copy(secret, cacheFile(QStringLiteral("secret.png"))));
    // Keeps the server's host and port and changes only the scheme, so an attempt to fetch it
    // would show up in connections() even if no HTTP request came of it.
    QUrl ftp = server.url(QStringLiteral("/ftp.png"));
    ftp.setScheme(QStringLiteral("ftp"));
    server.serve(QStringLiteral("/logo.png"), {solidImage(kGreen, "PNG")});

    view->setHtml(imageTag(QUrl::fromLocalFile(secret)) + imageTag(QUrl(QStringLiteral("secret.png"))) + imageTag(ftp)
                  + imageTag(server.url(QStringLiteral("/logo.png"))));
    // Green on view means that the page has been laid out and painted, which gives the missing red
    // below its meaning.
    ASSERT_TRUE(waitUntil([&] { return shows(view->viewport(), kGreen); }));

    EXPECT_FALSE(shows(view->viewport(), kRed));
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/logo.png")});
}

TEST_F(TextBrowserTest, AnImageWithAQueryIsStoredAndShownWithoutReplacingTheText)
{
    server.serve(QStringLiteral("/image.php?id=3"), {solidImage(kGreen, "PNG")});
    view->setHtml(QStringLiteral("<p>Release notes</p>") + imageTag(server.url(QStringLiteral("/image.php?id=3"))));

    ASSERT_TRUE(waitUntil([&] { return shows(view->viewport(), kGreen); }));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Release notes")));
    // The query is part of the cache name. The name therefore has no image suffix, and the picture
    // has to be recognised from its content.
    EXPECT_TRUE(QFile::exists(cacheFile(QStringLiteral("image.php?id=3"))));
}

TEST_F(TextBrowserTest, AnImageThatIsNoImageIsLoggedWithoutItsQueryAndReplacesNothing)
{
    server.serve(QStringLiteral("/image.php?id=3&token=s3cret"), {QByteArrayLiteral("<p>Injected</p>")});
    view->setHtml(QStringLiteral("<p>Release notes</p>")
                  + imageTag(server.url(QStringLiteral("/image.php?id=3&token=s3cret"))));
    shows(view->viewport(), kGreen);

    ASSERT_TRUE(waitUntil([&] { return logMentions(QStringLiteral("Unable to save file: ")); }));
    // The path in the log stops before the question mark. A path with the query would contain this
    // text as well, so the next check rules that out by looking for the query's value.
    EXPECT_TRUE(logMentions(QStringLiteral("Unable to save file:  ") + cacheFile(QStringLiteral("image.php"))));
    EXPECT_FALSE(logMentions(QStringLiteral("s3cret")));
    // The image takes up a character of its own in the document's text, so the text is compared by
    // its start and not as a whole.
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("Release notes")));
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("Injected")));
}

// The page is read again for its background: an image of the cache that was
// left out is neither checked nor logged again.
TEST_F(TextBrowserTest, AnImageLeftOutIsLoggedOnceWhenTheBackgroundArrivesLater)
{
    // The oversized image is placed in the cache beforehand, so the view meets it without a
    // download. At 46000 x 46000 it has 2,116,000,000 pixels, against 16,777,216 for the 4096 x
    // 4096 named in the log.
    QFile bomb(cacheFile(QStringLiteral("bomb.png")));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    bomb.write(blackPng(46000, 46000, 1));
    bomb.close();
    server.serve(QStringLiteral("/back.png"), {solidImage(kGreen, "PNG")});
    // Both markers are filled by one arg() call, which does not search the inserted text for
    // further markers; with two calls a percent sign in an address could be taken for one.
    view->setHtml(QStringLiteral("<body style=\"background-image: url(%1)\"><p>Notes</p>%2</body>")
                      .arg(server.url(QStringLiteral("/back.png")).toString(),
                           imageTag(server.url(QStringLiteral("/bomb.png")))));

    // A green corner means that the background has arrived and been applied, so the count below
    // covers the second reading of the page too.
    ASSERT_TRUE(waitUntil([&] { return showsInLastCorner(view->viewport(), kGreen); }));
    EXPECT_EQ(QString::fromUtf8(fileContent(logFile)).count(QStringLiteral("Image left out:")), 1);
    EXPECT_TRUE(logMentions(QStringLiteral("bomb.png 46000 x 46000 pixels is more than 4096 x 4096")));
}

// The later fields have defaults, so a row for an image in its place needs only name, file and
// bytes. The file is the path on the server and also decides the cache name.
struct ImageFormatCase
{
    const char* name;
    const char* file;
    QByteArray bytes;
    QColor shown = kGreen;  // one-bit formats show black
    const char* page = kInPlace;
    bool wholeView = false;  // shown in the view's last corner too: a background of the whole page
};

// GoogleTest finds this through the parameter's namespace and uses it when it prints a row;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ImageFormatCase& imageCase, std::ostream* out)
{
    *out << imageCase.file;
}

class TextBrowserImageFormatTest : public TextBrowserTest, public ::testing::WithParamInterface<ImageFormatCase>
{
};

TEST_P(TextBrowserImageFormatTest, ShowsTheImageOnceItArrives)
{
    const QString target = QStringLiteral("/") + QString::fromLatin1(GetParam().file);
    server.serve(target, {GetParam().bytes});
    view->setHtml(QString::fromLatin1(GetParam().page).arg(server.url(target).toString()));
    // For a page background shows() would be too weak: in the "both.png" row the image in its
    // place would satisfy it even if the background never appeared.
    EXPECT_TRUE(waitUntil([&] {
        return GetParam().wholeView ? showsInLastCorner(view->viewport(), GetParam().shown)
                                    : shows(view->viewport(), GetParam().shown);
    }));
}

// The names "logo.JPG" and "logo" keep recognition from depending on a lower-case suffix or on
// having one. The table cell row leaves wholeView false: its cell is far smaller than the view,
// and its JPEG colour may be slightly off, which only shows() tolerates.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextBrowserImageFormatTest,
    ::testing::Values(ImageFormatCase{"png", "logo.png", solidImage(kGreen, "PNG")},
                      ImageFormatCase{"jpeg", "logo.JPG", solidImage(kGreen, "JPEG")},
                      ImageFormatCase{"gif", "logo.gif", kGreenGif},
                      ImageFormatCase{"png without suffix", "logo", solidImage(kGreen, "PNG")},
                      ImageFormatCase{"bmp", "logo.bmp", solidImage(kGreen, "BMP")},
                      ImageFormatCase{"ppm", "logo.ppm", solidImage(kGreen, "PPM")},
                      ImageFormatCase{"xpm", "logo.xpm", solidImage(kGreen, "XPM")},
                      ImageFormatCase{"pgm", "logo.pgm", solidImage(Qt::black, "PGM"), Qt::black},
                      ImageFormatCase{"pbm", "logo.pbm", solidImage(Qt::black, "PBM"), Qt::black},
                      ImageFormatCase{"xbm", "logo.xbm", solidImage(Qt::black, "XBM"), Qt::black},
                      ImageFormatCase{"png as the page background of its style sheet", "back.png",
                                      solidImage(kGreen, "PNG"), kGreen, kStyleSheetBackground, true},
                      ImageFormatCase{"gif as the background of the body", "back.gif", kGreenGif, kGreen,
                                      kBodyBackground, true},
                      ImageFormatCase{"jpeg as the background of a table cell", "back.jpg", solidImage(kGreen, "JPEG"),
                                      kGreen, kCellBackground},
                      ImageFormatCase{"png in place and as the page background", "both.png", solidImage(kGreen, "PNG"),
                                      kGreen, kInPlaceAndAsBackground, true}),
    CaseNameOf());

TEST_F(TextBrowserTest, ShowsARequestedPageOnceItArrivesAndFetchesItOnce)
{
    // The length is given because the text contains a zero byte, at which the constructor would
    // otherwise stop: 17 characters of markup, the zero and 8 more make 26. What follows the zero
    // must not be shown.
    server.serve(QStringLiteral("/news.html"), {QByteArray("<p>Fresh news</p>\0trailing", 26)});
    view->setHtml(QStringLiteral("<p>Loading</p>"));
    view->loadHtml(server.url(QStringLiteral("/news.html")));
    // Asked for again while the first download is still under way, this must join it and not start
    // another.
    view->loadHtml(server.url(QStringLiteral("/news.html")));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Loading"));

    ASSERT_TRUE(waitUntil([&] { return view->toPlainText() == QStringLiteral("Fresh news"); }));
    // A new view has no memory of the download, so showing the page at once proves that it came
    // from the cache file.
    TextBrowser second;
    second.loadHtml(server.url(QStringLiteral("/news.html")));
    EXPECT_EQ(second.toPlainText(), QStringLiteral("Fresh news"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/news.html")), 1);
}

TEST_F(TextBrowserTest, APageArrivingAfterAnotherDocumentIsCachedButNotShown)
{
    server.serve(QStringLiteral("/news.html"), {QByteArrayLiteral("<p>Fresh news</p>")});
    view->loadHtml(server.url(QStringLiteral("/news.html")));
    // Replaces the document while the page is still on its way, so the download may end in the
    // cache but no longer on view.
    view->setHtml(QStringLiteral("<p>Another message</p>"));

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(cacheFile(QStringLiteral("news.html"))); }));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Another message"));
}

TEST_F(TextBrowserTest, TheLastPageAskedForIsTheOneShown)
{
    server.serve(QStringLiteral("/first.html"), {QByteArrayLiteral("<p>First</p>")});
    server.serve(QStringLiteral("/second.html"), {QByteArrayLiteral("<p>Second</p>")});
    view->loadHtml(server.url(QStringLiteral("/first.html")));
    view->loadHtml(server.url(QStringLiteral("/second.html")));

    // Waits for both files because the downloads may end in either order. The result must depend
    // on the order of the calls alone.
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(cacheFile(QStringLiteral("first.html")))
               && QFile::exists(cacheFile(QStringLiteral("second.html")));
    }));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Second"));
}

TEST_F(TextBrowserTest, IgnoresPagesOfOtherSchemes)
{
    const QString local = QDir::temp().filePath(QStringLiteral("secret.html"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>Secret</p>");
    file.close();
    // With a copy under the matching cache name, a view that looked up the name without checking
    // the scheme would show "Secret".
    ASSERT_TRUE(QFile::copy(local, cacheFile(QStringLiteral("secret.html"))));
    view->setHtml(QStringLiteral("<p>Kept</p>"));

    view->loadHtml(QUrl::fromLocalFile(local));
    view->loadHtml(QUrl());
    QUrl ftp = server.url(QStringLiteral("/secret.html"));
    ftp.setScheme(QStringLiteral("ftp"));
    view->loadHtml(ftp);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Kept"));

    // Each loadHtml() above must have had no effect, which only shows in time; the later page
    // gives a wrongly started request the chance to reach the server first.
    ASSERT_TRUE(showALaterPage());
    EXPECT_EQ(server.connections(), 1) << "only the later page's";
}

TEST_F(TextBrowserTest, AFailedPageIsNeitherShownNorRequestedAgain)
{
    view->setHtml(QStringLiteral("<p>Kept</p>"));
    view->loadHtml(server.url(QStringLiteral("/gone.html")));
    ASSERT_TRUE(waitUntil([&] { return logMentions(QStringLiteral("cachegone.html")); }));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Kept"));

    view->loadHtml(server.url(QStringLiteral("/gone.html")));
    // If the failed page were asked for again, that request would have gone out before this page's
    // and would be in the count.
    ASSERT_TRUE(showALaterPage());
    EXPECT_EQ(server.requestCount(QStringLiteral("/gone.html")), 1);
}

TEST_F(TextBrowserTest, ACachedPageKeepsItsCharactersWhateverTheLocaleEncoding)
{
    // Latin-1 has no code for the tick or the Chinese characters, so a step that used the locale's
    // encoding would lose them. The first view checks the text after the download, the second the
    // text read back from the cache.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QString text = QStringLiteral("Grüße ✓ 更新");
    server.serve(QStringLiteral("/news.html"), {(QStringLiteral("<p>") + text + QStringLiteral("</p>")).toUtf8()});
    view->loadHtml(server.url(QStringLiteral("/news.html")));
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText() == text; }));

    TextBrowser second;
    second.loadHtml(server.url(QStringLiteral("/news.html")));
    EXPECT_EQ(second.toPlainText(), text);
}

}  // namespace
