#include "Host/Linux/QtImageCodec.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

TEST(QtImageCodecTest, ThumbnailsArePNGsAtMostTheGivenSideAndNeverEnlarged) {
    QtImageCodec codec;
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
        QSize thumbnail;
    };
    const Case cases[] = {
        {"wide png", encoded(picture(1000, 500), "png"), QSize(1000, 500), QSize(512, 256)},
        {"tall jpeg", encoded(picture(300, 900), "jpeg"), QSize(300, 900), QSize(170, 512)},
        {"small bmp", encoded(picture(10, 20), "bmp"), QSize(10, 20), QSize(10, 20)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(codec.pixelSize(row.bytes), row.size);
        const std::optional<QByteArray> thumbnail = codec.thumbnailPNG(row.bytes, 512);
        ASSERT_TRUE(thumbnail);
        EXPECT_TRUE(thumbnail->startsWith("\x89PNG"));
        EXPECT_EQ(QImage::fromData(*thumbnail, "png").size(), row.thumbnail);
    }
}

TEST(QtImageCodecTest, BytesThatHoldNoPictureGiveNothing) {
    QtImageCodec codec;
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a picture"), encoded(picture(50, 50), "png").left(40)}) {
        EXPECT_FALSE(codec.thumbnailPNG(bytes, 512));
    }
    EXPECT_FALSE(codec.pixelSize(QByteArray("not a picture")));
}

} // namespace
} // namespace vellomira
