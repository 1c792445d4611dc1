#include "textbrowser.h"

#include "checkedconnect.h"
#include "localfile.h"
#include "logging.h"
#include "nultext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QTextDocument>

namespace Vellora {

namespace {

const char* const kPlaceholder = ":/images/empty.png";

bool isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// "cache" and the text after the URL's last "/", query included, so that
// image.php?id=3 and image.php?id=4 stay apart. No user info: a URL without
// a path would otherwise put its password into the file name.
QString cacheFileOf(const QUrl& url)
{
    return LocalFile::getCachePath() + QFileInfo(url.toString(QUrl::RemoveUserInfo)).fileName();
}

// Cache file names carry the query of their URL; the log does not.
QString fileNameForLog(const QString& fileName)
{
    const int nameStart = fileName.lastIndexOf(QDir::separator()) + 1;
    const int query = fileName.indexOf(QLatin1Char('?'), nameStart);
    return query < 0 ? fileName : fileName.left(query);
}

// The format the file name's suffix names, when Qt can write it; PNG for the
// rest (gif, query URLs), which is read back by content.
QByteArray saveFormatOf(const QString& fileName)
{
    static const QStringList imageSuffixes = {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                              QStringLiteral("gif"), QStringLiteral("tiff")};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (imageSuffixes.contains(suffix) && QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        return suffix.toLatin1();
    return QByteArrayLiteral("png");
}

// Never null: for a null image the document would load the image's name as a
// local file itself.
QPixmap placeholder()
{
    QPixmap image(QString::fromLatin1(kPlaceholder));
    if (image.isNull()) {
        image = QPixmap(32, 32);
        image.fill(Qt::transparent);
    }
    return image;
}

QPixmap cachedImage(const QString& fileName)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

TextBrowser::TextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    checkConnected(connect(&downloader, SIGNAL(done(QByteArray, QString)), this, SLOT(done(QByteArray, QString))),
                   "TextBrowser done");
    // Any document shown by others replaces the page still on its way.
    checkConnected(connect(this, &QTextEdit::textChanged, this,
                           [this] {
                               if (!showingOwnHtml)
                                   awaitedPage.clear();
                           }),
                   "TextBrowser textChanged");
}

TextBrowser::~TextBrowser()
{
    for (const QString& file : qAsConst(requestedFiles))
        QFile::remove(file);
}

QVariant TextBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QTextBrowser::loadResource(type, name);

    if (isFetchable(name)) {
        const QString cacheFile = cacheFileOf(name);
        if (QFile::exists(cacheFile)) {
            const QPixmap image = cachedImage(cacheFile);
            if (!image.isNull())
                return image;
        } else if (!requestedFiles.contains(cacheFile)) {
            requestedImages.insert(cacheFile);
            request(name, cacheFile);
        }
    }
    return placeholder();
}

void TextBrowser::loadHtml(const QUrl& url)
{
    if (!isFetchable(url))
        return;
    const QString cacheFile = cacheFileOf(url);
    if (QFile::exists(cacheFile)) {
        QFile file(cacheFile);
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        setHtml(textUpToNul(content));
        return;
    }
    awaitedPage = cacheFile;
    if (!requestedFiles.contains(cacheFile))
        request(url, cacheFile);
}

void TextBrowser::request(const QUrl& url, const QString& cacheFile)
{
    requestedFiles.append(cacheFile);
    downloader.doDownload(url, cacheFile);
}

void TextBrowser::done(QByteArray array, const QString& fileName)
{
    if (array.isEmpty())
        return;
    if (requestedImages.contains(fileName))
        storeImage(array, fileName);
    else
        storePage(array, fileName);
}

void TextBrowser::storeImage(const QByteArray& array, const QString& fileName)
{
    const QImage image = QImage::fromData(array);
    if (image.isNull() || !image.save(fileName, saveFormatOf(fileName).constData())) {
        Logging() << "Unable to save file: " << fileNameForLog(fileName);
        return;
    }
    showOwnHtml(toHtml());
}

void TextBrowser::storePage(const QByteArray& array, const QString& fileName)
{
    const QString text = textUpToNul(array);
    // Written as UTF-8, the encoding it is read back in, whatever the locale.
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
    if (fileName != awaitedPage)
        return;
    showOwnHtml(text);
    awaitedPage.clear();
}

void TextBrowser::showOwnHtml(const QString& html)
{
    showingOwnHtml = true;
    setHtml(html);
    showingOwnHtml = false;
}

}  // namespace Vellora
