#pragma once

#include "fetch/downloader.h"
#include "imagebudget.h"

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

namespace Vellora {

// Shows HTML from the update server. Every image of a shown document, and on
// request a whole page, is fetched once into a cache file in the download
// directory and shown from there; a placeholder stands in until it arrives.
// Only http and https are fetched: nothing local is ever read for the server.
// When the download directory is not ours alone, nothing is kept on disk:
// what arrives is shown from memory. The images of one document share one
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
    void storeImage(const QByteArray& array, const QString& fileName);
    void storePage(const QByteArray& array, const QString& fileName);
    // Decoded within the page's budget, with a log line for an image left out.
    BoundedImage boundedImage(const QByteArray& data, const QString& name);
    // Shows html as the view's own doing, not as another document.
    void showOwnHtml(const QString& html);

    Vellora::Downloader downloader;
    QStringList requestedFiles;  // in request order
    QSet<QString> requestedInMemory;
    QSet<QString> requestedImages;
    QHash<QString, QPixmap> imagesInMemory;
    ImageBudget imageBudget;  // of the document shown
    QString awaitedPage;      // the page loadHtml asked for last, until shown or replaced
    bool showingOwnHtml = false;
};

}  // namespace Vellora
