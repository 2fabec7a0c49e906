#include "Host/Memory/MemoryImageCodec.h"

#include <cmath>

namespace vellomira {

std::optional<QSize> MemoryImageCodec::pixelSize(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    const auto it = images_.find(bytes);
    if (it == images_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<QByteArray> MemoryImageCodec::thumbnailPNG(const QByteArray& bytes, int maximumSide) {
    std::lock_guard lock(mutex_);
    const auto it = images_.find(bytes);
    if (it == images_.end() || failingThumbnails_) {
        return std::nullopt;
    }
    QSize size = it->second;
    const int longer = std::max(size.width(), size.height());
    if (longer > maximumSide) {
        const double scale = static_cast<double>(maximumSide) / longer;
        size = QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(size.height() * scale))));
    }
    const QByteArray thumbnail = QByteArrayLiteral("thumbnail:") +
                                 QByteArray::number(size.width()) + 'x' +
                                 QByteArray::number(size.height());
    images_[thumbnail] = size;
    ++thumbnails_;
    return thumbnail;
}

void MemoryImageCodec::addImage(const QByteArray& bytes, QSize size) {
    std::lock_guard lock(mutex_);
    images_[bytes] = size;
}

void MemoryImageCodec::setFailingThumbnails(bool failing) {
    std::lock_guard lock(mutex_);
    failingThumbnails_ = failing;
}

int MemoryImageCodec::thumbnailCount() const {
    std::lock_guard lock(mutex_);
    return thumbnails_;
}

} // namespace vellomira
