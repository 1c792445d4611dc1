#pragma once

#include "boundedimage.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Vellora {

// Decodes checked images one after another on a thread of its own, so that
// the thread that asks goes on serving its events meanwhile. Each result
// comes back, in the order asked, through decoded() on the thread that made
// this object. Destroying it stops the decoding under way at its next read
// and joins the thread; results not yet delivered are dropped.
class ImageDecoder : public QObject
{
    Q_OBJECT

public:
    explicit ImageDecoder(QObject* parent = nullptr);
    ~ImageDecoder() override;

    // The image named name; when saveFormat is not empty the result also
    // carries it encoded in that format.
    void decode(const QString& name, const CheckedImage& checked, const QByteArray& saveFormat);

    struct Result
    {
        QString name;
        CheckedImage checked;
        BoundedImage bounded;
        QByteArray encoded;  // empty when not asked for or when encoding failed
    };

signals:
    void decoded(const Vellora::ImageDecoder::Result& result);

private:
    struct Job
    {
        QString name;
        CheckedImage checked;
        QByteArray saveFormat;
    };
    void work();

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<Job> jobs;
    std::atomic<bool> stopping{false};
    std::thread worker;  // started with the first job
};

}  // namespace Vellora
