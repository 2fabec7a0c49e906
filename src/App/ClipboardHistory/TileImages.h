#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <memory>

namespace vellomira {

class Scheduler;
class WorkQueue;
class WorkQueueFactory;

// The tiles' pictures, decoded off the main thread at the size they are drawn and kept while
// they are in use: a tile asks, gets nothing the first time, and is told when its picture is
// ready. Decoded pictures are let go of, oldest first, beyond a bounded number of bytes.
class TileImages final : public QObject {
    Q_OBJECT

public:
    enum class Scaling {
        // The whole picture inside the size.
        fit,
        // The size covered, the overflow for the painter to crop.
        fill,
    };

    static const QString queueLabel;

    // Decoded pictures come back through `scheduler`, which must outlive this object.
    TileImages(Scheduler& scheduler, WorkQueueFactory& queues, QObject* parent = nullptr);
    ~TileImages() override;

    // The picture of `bytes` at `size` device pixels; a null image while it is being decoded,
    // and for bytes that hold no picture.
    QImage image(const QString& key, const QByteArray& bytes, QSize size, Scaling scaling);
    // Forgets every picture, also those being decoded.
    void clear();

    // Decodes at once, on the calling thread.
    static QImage decode(const QByteArray& bytes, QSize size, Scaling scaling);

Q_SIGNALS:
    void imageReady(const QString& key);

private:
    // A few screens of tiles even on a display of twice the pixels, and no more: the open panel
    // stays within a few tens of megabytes however far it is scrolled.
    static constexpr qsizetype cacheBytes = 12 * 1024 * 1024;

    Scheduler& scheduler_;
    std::unique_ptr<WorkQueue> queue_;
    QCache<QString, QImage> cache_{cacheBytes};
    // Pictures without an image: asked once, never decoded again until cleared.
    QSet<QString> failed_;
    QSet<QString> pending_;
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

} // namespace vellomira
