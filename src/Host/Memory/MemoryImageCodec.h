#pragma once

#include "Host/ImageCodec.h"

#include <map>
#include <mutex>

namespace vellomira {

// Pictures a test declares: given bytes stand for a picture of a given size. A thumbnail is
// the bytes "thumbnail:" followed by the size it was scaled to, and is itself a picture.
class MemoryImageCodec final : public ImageCodec {
public:
    std::optional<QSize> pixelSize(const QByteArray& bytes) override;
    std::optional<QByteArray> thumbnailPNG(const QByteArray& bytes, int maximumSide) override;

    void addImage(const QByteArray& bytes, QSize size);
    // Thumbnails fail from now on, as for a picture that cannot be encoded again.
    void setFailingThumbnails(bool failing);
    int thumbnailCount() const;

private:
    mutable std::mutex mutex_;
    std::map<QByteArray, QSize> images_;
    bool failingThumbnails_ = false;
    int thumbnails_ = 0;
};

} // namespace vellomira
