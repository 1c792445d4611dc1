/*
 * Runs queued decodes on one worker thread. decode() queues a job and starts the worker on first
 * use; work() takes jobs from the front, decodes them unlocked and posts each result to this
 * object's thread. The mutex guards the queue, and stopping ends the wait.
 */
#include "imagedecoder.h"

#include <QBuffer>

namespace Vellora {

namespace {

QByteArray encoded(const QImage& image, const QByteArray& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format.constData()) ? bytes : QByteArray();
}

}  // namespace

ImageDecoder::ImageDecoder(QObject* parent) : QObject(parent) {}

ImageDecoder::~ImageDecoder()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock although atomic: between the worker's test and its sleep the wake-up
        // would be lost and join() would hang.
        stopping = true;
    }
    wakeUp.notify_one();
    if (worker.joinable())
        worker.join();
}

void ImageDecoder::decode(const QString& name, const CheckedImage& checked, const QByteArray& saveFormat)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back({name, checked, saveFormat});
    }
    wakeUp.notify_one();
    // The job is queued already, so a new worker finds it without needing the notification.
    if (!worker.joinable())
        worker = std::thread(&ImageDecoder::work, this);
}

void ImageDecoder::work()
{
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wakeUp.wait(lock, [this] { return stopping || !jobs.empty(); });
            // Tested before the queue is read, so jobs still waiting are dropped.
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        Result result{job.name, job.checked, decodeCheckedImage(job.checked, stopping), QByteArray()};
        if (!job.saveFormat.isEmpty() && !result.bounded.image.isNull())
            result.encoded = encoded(result.bounded.image, job.saveFormat);
        // Delivered on this object's thread; dropped with the object.
        QMetaObject::invokeMethod(
            this, [this, result] { emit decoded(result); }, Qt::QueuedConnection);
    }
}

}  // namespace Vellora
