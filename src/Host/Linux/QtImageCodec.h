#pragma once

#include "Host/ImageCodec.h"

namespace vellomira {

// Pictures through Qt's image readers and the format plug-ins installed with Qt. Needs no
// display.
class QtImageCodec final : public ImageCodec {
public:
    std::optional<QSize> pixelSize(const QByteArray& bytes) override;
    std::optional<QByteArray> thumbnailPNG(const QByteArray& bytes, int maximumSide) override;
};

} // namespace vellomira
