// One package download by the client's downloader, for download_bench.sh:
//
//     download_bench URL
//
// The package lands, as in a run, in the download directory of the account
// "download-bench" under $TMPDIR (the script points HOME, XDG_CONFIG_HOME and
// TMPDIR at a scratch directory). A package fetched before is fetched again.
#include "parameters/config.h"
#include "fetch/downloader.h"
#include "store/settings.h"
#include "reply/update.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <package URL>\n", argv[0]);
        return 2;
    }
    Vellora::Config::Instance()->setKey(QStringLiteral("download-bench"));
    Vellora::Update update;
    update.setCode(QStringLiteral("bench"));
    Vellora::Settings().setCachedFile(update.getCode(), QString());  // so that nothing is reused

    Vellora::Downloader downloader;
    QObject::connect(
        &downloader,
        qOverload<const Vellora::Update&, QNetworkReply::NetworkError, const QString&>(&Vellora::Downloader::done),
        [](const Vellora::Update&, QNetworkReply::NetworkError error, const QString& text) {
            if (error != QNetworkReply::NoError)
                std::fprintf(stderr, "download failed: %s\n", qPrintable(text));
            QCoreApplication::exit(error == QNetworkReply::NoError ? 0 : 1);
        });
    downloader.doDownload(QUrl(QString::fromLocal8Bit(argv[1])), update);
    return application.exec();
}
