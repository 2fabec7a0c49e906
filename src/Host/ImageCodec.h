#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>

namespace vellomira {

// Reading pictures in the formats other programs copy (PNG, JPEG, TIFF, GIF, ...) and making
// small PNG pictures of them. Callable from any thread.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // The pixel size of the first picture in the bytes; nothing when they hold no picture.
    virtual std::optional<QSize> pixelSize(const QByteArray& bytes) = 0;

    // A PNG of the first picture, turned upright as its orientation says, scaled down so that
    // its longer side is at most `maximumSide` pixels (never up); nothing when the bytes hold
    // no picture or no PNG can be made.
    virtual std::optional<QByteArray> thumbnailPNG(const QByteArray& bytes, int maximumSide) = 0;
};

} // namespace vellomira
