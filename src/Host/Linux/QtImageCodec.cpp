#include "Host/Linux/QtImageCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace vellomira {

std::optional<QSize> QtImageCodec::pixelSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size of the stored picture, as it is laid out in the file.
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats only tell their size once decoded.
        const QImage image = reader.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        size = image.size();
    } else if (!reader.canRead()) {
        return std::nullopt;
    }
    if (size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    return size;
}

std::optional<QByteArray> QtImageCodec::thumbnailPNG(const QByteArray& bytes, int maximumSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || maximumSide <= 0) {
        return std::nullopt;
    }
    if (image.width() > maximumSide || image.height() > maximumSide) {
        // In full colour first: a picture of two colours or a palette scaled as it is turns
        // into noise, its pixels averaged as the indexes they are.
        if (image.colorCount() > 0 || image.depth() < 8) {
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32);
        }
        image =
            image.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    if (!writer.write(image)) {
        return std::nullopt;
    }
    return png;
}

} // namespace vellomira
