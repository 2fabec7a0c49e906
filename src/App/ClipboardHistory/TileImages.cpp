#include "App/ClipboardHistory/TileImages.h"

#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace vellomira {

const QString TileImages::queueLabel = QStringLiteral("app.vellomira.clipboard-history.pictures");

TileImages::TileImages(Scheduler& scheduler, WorkQueueFactory& queues, QObject* parent)
    : QObject(parent), scheduler_(scheduler), queue_(queues.make(queueLabel)) {}

TileImages::~TileImages() {
    // Work still queued finds the generation gone and posts nothing; a picture being decoded
    // is waited for here, while the scheduler it reports through is still there.
    generation_.reset();
    queue_.reset();
}

namespace {

bool hasPalette(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
           format == QImage::Format_Indexed8;
}

} // namespace

QImage TileImages::decode(const QByteArray& bytes, QSize size, Scaling scaling) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && !natural.isEmpty() && size.isValid() && !size.isEmpty()) {
        const Qt::AspectRatioMode mode =
            scaling == Scaling::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
        const QSize scaled = natural.scaled(size, mode);
        // Drawings are made at the size they are shown; pictures are only ever made smaller.
        // A picture of two colours or a palette is read whole: shrunk by the reader it turns
        // into noise, for its pixels are scaled as the indexes they are.
        if (reader.format() == "svg" ||
            (scaled.width() < natural.width() && !hasPalette(reader.imageFormat()))) {
            reader.setScaledSize(scaled);
        }
    }
    QImage image = reader.read();
    if (image.isNull() || !size.isValid() || size.isEmpty()) {
        return image;
    }
    // Full colour before any scaling, for the same reason.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Qt::AspectRatioMode mode =
        scaling == Scaling::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
    const QSize wanted = image.size().scaled(size, mode);
    if (wanted.width() < image.width()) {
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage TileImages::image(const QString& key, const QByteArray& bytes, QSize size, Scaling scaling) {
    const QString entry = key + QLatin1Char('@') + QString::number(size.width()) +
                          QLatin1Char('x') + QString::number(size.height()) +
                          (scaling == Scaling::fit ? QLatin1Char('t') : QLatin1Char('l'));
    if (const QImage* cached = cache_.object(entry)) {
        return *cached;
    }
    if (pending_.contains(entry) || failed_.contains(entry)) {
        return QImage();
    }
    pending_.insert(entry);
    const std::weak_ptr<quint64> generation = generation_;
    const quint64 current = *generation_;
    const QPointer<TileImages> self(this);
    Scheduler& scheduler = scheduler_;
    queue_->async([=, &scheduler] {
        if (generation.expired()) {
            return;
        }
        QImage decoded = decode(bytes, size, scaling);
        scheduler.post([=]() mutable {
            const auto alive = generation.lock();
            TileImages* images = self.data();
            if (!alive || *alive != current || images == nullptr) {
                return;
            }
            images->pending_.remove(entry);
            if (decoded.isNull()) {
                images->failed_.insert(entry);
                return;
            }
            const qsizetype cost = std::max<qsizetype>(1, decoded.sizeInBytes());
            images->cache_.insert(entry, new QImage(std::move(decoded)), cost);
            Q_EMIT images->imageReady(key);
        });
    });
    return QImage();
}

void TileImages::clear() {
    ++*generation_;
    cache_.clear();
    pending_.clear();
    failed_.clear();
}

} // namespace vellomira
