#include "textbrowser.h"

#include "install/filereplace.h"
#include "fetch/localfile.h"
#include "run/logging.h"
#include "run/logredaction.h"
#include "run/nultext.h"
#include "run/trustedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace Vellora {

namespace {

const char* const kPlaceholder = ":/images/empty.png";
// How long arriving images wait to be laid out together, at most.
constexpr int kLayoutIntervalMs = 100;
// As much as the downloader fetches for a page or an image.
constexpr qint64 kMaxCacheFileSize = 16 * 1024 * 1024;

bool isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// "cache" and the text after the URL's last "/", query included, so that
// image.php?id=3 and image.php?id=4 stay apart. No user info: a URL without
// a path would otherwise put its password into the file name. Empty when
// there is no private cache.
QString cacheFileOf(const QUrl& url)
{
    const QString cachePath = LocalFile::getPrivateCachePath();
    if (cachePath.isEmpty())
        return QString();
    return cachePath + QFileInfo(url.toString(QUrl::RemoveUserInfo)).fileName();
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

// A cache file of ours as it is on disk, never through a link; nothing when
// there is none that can be trusted.
std::optional<QByteArray> readCacheFile(const QString& fileName)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt;
    QString refusal;
    std::optional<QByteArray> contents = readTrustedFile(fileName, kMaxCacheFileSize, FinalLink::Refused, &refusal);
    if (!contents)
        Logging() << "Cache file passed over:" << fileNameForLog(fileName) << refusal;
    return contents;
}

}  // namespace

TextBrowser::TextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // Links go to the owner through anchorClicked only; a link within the
    // page still moves the view.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.toString().startsWith(QLatin1Char('#')))
            scrollToAnchor(link.fragment());
    });
    connect(&downloader, qOverload<const QByteArray&, const QString&>(&Downloader::done), this, &TextBrowser::done);
    connect(&decoder, &ImageDecoder::decoded, this, &TextBrowser::imageDecoded);
    // Images that arrive together are laid out together: laying out a
    // paragraph costs as much as its images, so one layout per image would
    // cost the square of their number.
    layoutTimer.setSingleShot(true);
    layoutTimer.setInterval(kLayoutIntervalMs);
    connect(&layoutTimer, &QTimer::timeout, this, &TextBrowser::layOutArrivedImages);
    // Any document shown by others replaces the page still on its way.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!showingOwnHtml)
            awaitedPage.clear();
    });
    // Its images start a budget of their own: a new document begins by
    // emptying the view, before its page is read, which already asks for
    // the backgrounds its style names (textChanged comes after that).
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        if (!showingOwnHtml && from == 0 && added == 0 && document()->isEmpty())
            startDocument();
    });
}

TextBrowser::~TextBrowser()
{
    for (const QString& file : qAsConst(requestedFiles))
        QFile::remove(file);
}

QVariant TextBrowser::loadResource(int type, const QUrl& name)
{
    // Style sheets and the like would be read from this machine, where a
    // page could name a device that never ends. Not null: for a null answer
    // the document would read the file itself.
    if (type != QTextDocument::ImageResource)
        return QVariant(QByteArray(""));
    if (!isFetchable(name))
        return placeholder();

    const Resource resource = resourceOf(name);
    QList<QUrl>& urls = urlsAsked[resource.name];
    if (!urls.contains(name))
        urls.append(name);
    const auto shown = shownImages.constFind(resource.name);
    if (shown != shownImages.constEnd())
        return *shown;
    if (leftOutImages.contains(resource.name))
        return placeholder();
    if (const std::optional<QByteArray> stored = storedImage(resource)) {
        const BoundedImage bounded = imageBudget.decode(*stored, resource.name);
        if (!bounded.refusal.isEmpty()) {
            logLeftOut(name, bounded.refusal);
            leftOutImages.insert(resource.name);
        }
        if (bounded.image.isNull())
            return placeholder();
        return *shownImages.insert(resource.name, QPixmap::fromImage(bounded.image));
    }
    if (!isRequested(resource.name)) {
        requestedImages.insert(resource.name);
        request(name, resource);
    }
    return placeholder();
}

void TextBrowser::loadHtml(const QUrl& url)
{
    if (!isFetchable(url))
        return;
    const Resource resource = resourceOf(url);
    if (resource.cached) {
        if (const std::optional<QByteArray> contents = readCacheFile(resource.name)) {
            setHtml(textUpToNul(*contents));
            return;
        }
    }
    awaitedPage = resource.name;
    if (!isRequested(resource.name))
        request(url, resource);
}

TextBrowser::Resource TextBrowser::resourceOf(const QUrl& url)
{
    const QString cacheFile = cacheFileOf(url);
    if (cacheFile.isEmpty())
        return {url.toString(QUrl::RemoveUserInfo), false};
    return {cacheFile, true};
}

bool TextBrowser::isRequested(const QString& name) const
{
    return requestedFiles.contains(name) || requestedInMemory.contains(name);
}

void TextBrowser::request(const QUrl& url, const Resource& resource)
{
    if (resource.cached)
        requestedFiles.append(resource.name);
    else
        requestedInMemory.insert(resource.name);
    fetchedFrom.insert(resource.name, url);
    downloader.doDownload(url, resource.name);
}

std::optional<QByteArray> TextBrowser::storedImage(const Resource& resource) const
{
    if (resource.cached)
        return readCacheFile(resource.name);
    const auto stored = imageBytesInMemory.constFind(resource.name);
    if (stored == imageBytesInMemory.constEnd())
        return std::nullopt;
    return *stored;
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

// Checked and counted here, decoded off this thread.
void TextBrowser::storeImage(const QByteArray& array, const QString& fileName)
{
    const CheckedImage checked = checkImage(array);
    QString refusal = checked.size.refusal;
    if (refusal.isEmpty() && urlsAsked.contains(fileName))
        refusal = imageBudget.admit(fileName, checked.size);
    if (!refusal.isEmpty()) {
        logLeftOut(fetchedFrom.value(fileName), refusal);
        return;
    }
    decoder.decode(fileName, checked, requestedInMemory.contains(fileName) ? QByteArray() : saveFormatOf(fileName));
}

// Kept, then shown when the document shown now asks for it and it fits.
void TextBrowser::imageDecoded(const ImageDecoder::Result& result)
{
    const QString& name = result.name;
    const QImage& image = result.bounded.image;
    if (!result.bounded.refusal.isEmpty()) {
        logLeftOut(fetchedFrom.value(name), result.bounded.refusal);
        return;
    }
    if (requestedInMemory.contains(name)) {
        if (image.isNull())
            return;
        imageBytesInMemory.insert(name, result.checked.data);
    } else if (image.isNull() || result.encoded.isEmpty() || !writeFileReplacing(name, result.encoded)) {
        Logging() << "Unable to save file: " << fileNameForLog(name);
        return;
    }
    if (!urlsAsked.contains(name))
        return;
    const QString refusal = imageBudget.admit(name, result.checked.size);
    if (!refusal.isEmpty()) {
        logLeftOut(fetchedFrom.value(name), refusal);
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    shownImages.insert(name, pixmap);
    if (!layoutTimer.isActive())
        layoutTimer.start();
    for (const QUrl& url : urlsAsked.value(name)) {
        document()->addResource(QTextDocument::ImageResource, url, pixmap);
        resourcesAdded.insert(url);
        urlsToLayOut.insert(url);
    }
}

// Only the stretch from the first to the last place of the images that
// arrived is laid out again, at once. The document took the backgrounds its
// style names, and anything else that has no such place, when it read the
// page: it reads it again, once for all that arrived together, and takes
// every image it was given as it is, none decoded again.
void TextBrowser::layOutArrivedImages()
{
    const QSet<QUrl> arrived = std::exchange(urlsToLayOut, {});
    if (isBackgroundAmong(arrived)) {
        showOwnHtml(toHtml());
        return;
    }
    QSet<QUrl> placed;
    int first = -1;
    int end = -1;
    QTextDocument* shown = document();
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
            const QTextFragment fragment = part.fragment();
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QUrl url = shown->baseUrl().resolved(QUrl(image.name()));
            if (image.isValid() && arrived.contains(url)) {
                first = first < 0 ? fragment.position() : first;
                end = fragment.position() + fragment.length();
                placed.insert(url);
            }
        }
    }
    if (first >= 0)
        shown->markContentsDirty(first, end - first);
    if (placed.size() < arrived.size())
        showOwnHtml(toHtml());
}

bool TextBrowser::isBackgroundAmong(const QSet<QUrl>& urls) const
{
    const QTextDocument* shown = document();
    const QVector<QTextFormat> formats = shown->allFormats();
    return std::any_of(formats.cbegin(), formats.cend(), [&](const QTextFormat& format) {
        return format.hasProperty(QTextFormat::BackgroundImageUrl)
               && urls.contains(
                   shown->baseUrl().resolved(QUrl(format.stringProperty(QTextFormat::BackgroundImageUrl))));
    });
}

void TextBrowser::storePage(const QByteArray& array, const QString& fileName)
{
    const QString text = textUpToNul(array);
    // Written as UTF-8, the encoding it is read back in, whatever the locale.
    if (!requestedInMemory.contains(fileName))
        writeFileReplacing(fileName, text.toUtf8());
    if (fileName != awaitedPage)
        return;
    startDocument();
    showOwnHtml(text);
    awaitedPage.clear();
}

void TextBrowser::startDocument()
{
    imageBudget.clear();
    shownImages.clear();
    leftOutImages.clear();
    urlsAsked.clear();
    urlsToLayOut.clear();
    layoutTimer.stop();
    // The document keeps what it was given across documents: it asks again.
    for (const QUrl& url : qAsConst(resourcesAdded))
        document()->addResource(QTextDocument::ImageResource, url, QVariant());
    resourcesAdded.clear();
}

void TextBrowser::logLeftOut(const QUrl& url, const QString& refusal)
{
    Logging() << "Image left out:" << urlForLog(url) << refusal;
}

void TextBrowser::showOwnHtml(const QString& html)
{
    showingOwnHtml = true;
    setHtml(html);
    showingOwnHtml = false;
}

}  // namespace Vellora
