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

// A fine checker of red and blue in a two-colour or a palette picture: shrunk, it must average
// to purple, never turn into a noise of other colours.
QImage checker(QImage::Format format, int side) {
    QImage image(side, side, format);
    image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.setPixel(x, y, (x + y) % 2);
        }
    }
    return image;
}

TEST(QtImageCodecTest, ThumbnailsOfTwoColourAndPalettePicturesKeepTheirColours) {
    QtImageCodec codec;
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8}) {
        SCOPED_TRACE(format);
        const std::optional<QByteArray> thumbnail =
            codec.thumbnailPNG(encoded(checker(format, 1200), "png"), 512);
        ASSERT_TRUE(thumbnail);
        const QImage image = QImage::fromData(*thumbnail, "png");
        ASSERT_EQ(image.size(), QSize(512, 512));
        for (const QPoint point : {QPoint(256, 256), QPoint(100, 400), QPoint(511, 0)}) {
            const QColor color = image.pixelColor(point);
            EXPECT_NEAR(color.red(), 128, 40) << point.x() << "," << point.y();
            EXPECT_NEAR(color.blue(), 128, 40) << point.x() << "," << point.y();
            EXPECT_LT(color.green(), 30) << point.x() << "," << point.y();
        }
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
