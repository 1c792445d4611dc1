#pragma once

#include "fetch/downloader.h"
#include "imagebudget.h"
#include "imagedecoder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace Vellora {

// Shows HTML from the update server. Every image of a shown document, and on
// request a whole page, is fetched once into a cache file in the download
// directory and shown from there; a placeholder stands in until it arrives.
// Only http and https are fetched: nothing local is ever read for the server.
// When the download directory is not ours alone, nothing is kept on disk:
// what arrives is kept in memory. An arriving image is decoded off the GUI
// thread (imagedecoder.h) and takes its placeholder's place alone; each image
// of a document is decoded once. The images of one document share one
// budget (imagebudget.h). The view never follows a link itself.
class TextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TextBrowser(QWidget* parent = nullptr);
    // Deletes every cache file this view asked for.
    ~TextBrowser() override;

    QVariant loadResource(int type, const QUrl& name) override;
    // Shows the page at url once it is in the cache; the view keeps its
    // content meanwhile, and keeps any document shown in between.
    void loadHtml(const QUrl& url);

public slots:
    void done(QByteArray array, const QString& fileName);

private:
    // What a resource is fetched under: its cache file, or with no private
    // cache its URL, kept in memory only.
    struct Resource
    {
        QString name;
        bool cached;
    };
    static Resource resourceOf(const QUrl& url);
    bool isRequested(const QString& name) const;
    void request(const QUrl& url, const Resource& resource);
    // An image fetched before, as it was kept; nothing when there is none.
    std::optional<QByteArray> storedImage(const Resource& resource) const;
    void storeImage(const QByteArray& array, const QString& fileName);
    void imageDecoded(const ImageDecoder::Result& result);
    void storePage(const QByteArray& array, const QString& fileName);
    // The document shown now is another: its images start again.
    void startDocument();
    void layOutArrivedImages();
    // Whether the document shows one of urls as a background.
    bool isBackgroundAmong(const QSet<QUrl>& urls) const;
    void logLeftOut(const QUrl& url, const QString& refusal);
    // Shows html as the view's own doing, not as another document.
    void showOwnHtml(const QString& html);

    Vellora::Downloader downloader;
    ImageDecoder decoder;
    QStringList requestedFiles;  // in request order
    QSet<QString> requestedInMemory;
    QSet<QString> requestedImages;
    QHash<QString, QUrl> fetchedFrom;               // resource name: the URL requested
    QHash<QString, QByteArray> imageBytesInMemory;  // fetched images without a private cache
    // Of the document shown: the images it asked for, under the URLs it
    // asked by; those shown; those its cache held but were left out; those
    // given to the document as they arrived, and those still to be laid out.
    QHash<QString, QList<QUrl>> urlsAsked;
    QHash<QString, QPixmap> shownImages;
    QSet<QString> leftOutImages;
    QSet<QUrl> resourcesAdded;
    QSet<QUrl> urlsToLayOut;
    QTimer layoutTimer;
    ImageBudget imageBudget;
    QString awaitedPage;  // the page loadHtml asked for last, until shown or replaced
    bool showingOwnHtml = false;
};

}  // namespace Vellora
