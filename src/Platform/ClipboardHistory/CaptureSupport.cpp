#include "Platform/ClipboardHistory/CaptureSupport.h"

#include "Features/ClipboardHistory/FileURLList.h"
#include "Features/ClipboardHistory/TypeConformance.h"
#include "Host/FileSystem.h"
#include "Host/ImageCodec.h"

#include <QHash>

namespace vellomira::CaptureSupport {

namespace {

const QString plainTextType = QStringLiteral("public.utf8-plain-text");
const QString fileURLType = QStringLiteral("public.file-url");
const QString markerPrefix = QStringLiteral("org.nspasteboard.");

} // namespace

const QSet<QString>& reducedTypes() {
    static const QSet<QString> types{plainTextType, fileURLType};
    return types;
}

const QSet<QString>& calendarTypes() {
    return ItemClassifier::calendarTypes();
}

bool isReadable(const QList<PasteboardItem>& items) {
    for (const PasteboardItem& item : items) {
        for (const PasteboardRepresentation& representation : item) {
            if (!representation.data.isEmpty() && !representation.type.startsWith(markerPrefix)) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// Calls `each` with every file URL of the items, in order, until it returns false.
template <typename Each>
void forEachFileURL(const QList<PasteboardItem>& items, Each&& each) {
    bool going = true;
    const auto take = [&](QByteArrayView bytes) {
        const QUrl url = QUrl::fromEncoded(bytes.trimmed().toByteArray(), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) {
            going = each(url);
        }
        return going;
    };
    for (const PasteboardItem& item : items) {
        if (FileURLList::isList(item)) {
            FileURLList::forEachURL(item.first().data, take);
        } else {
            for (const PasteboardRepresentation& representation : item) {
                if (representation.type == fileURLType) {
                    take(representation.data);
                    break;
                }
            }
        }
        if (!going) {
            return;
        }
    }
}

} // namespace

QList<QUrl> fileURLs(const QList<PasteboardItem>& items, const std::function<bool()>& abandoned) {
    QList<QUrl> urls;
    forEachFileURL(items, [&](const QUrl& url) {
        if (abandoned && abandoned()) {
            return false;
        }
        urls.append(url);
        return true;
    });
    return urls;
}

std::optional<QUrl> firstFileURL(const QList<PasteboardItem>& items) {
    std::optional<QUrl> first;
    forEachFileURL(items, [&](const QUrl& url) {
        first = url;
        return false;
    });
    return first;
}

std::optional<PasteboardRepresentation> imageRepresentation(const PasteboardItem& representations) {
    for (const PasteboardRepresentation& representation : representations) {
        if (TypeConformance::conforms(representation.type, TypeConformance::Family::image)) {
            return representation;
        }
    }
    return std::nullopt;
}

std::optional<PixelSize> pixelSize(ImageCodec& images, const QByteArray& bytes) {
    const std::optional<QSize> size = images.pixelSize(bytes);
    if (!size || size->width() <= 0 || size->height() <= 0) {
        return std::nullopt;
    }
    return PixelSize{size->width(), size->height()};
}

std::optional<QString> preferredExtension(const QString& type) {
    static const QHash<QString, QString> extensions{
        {QStringLiteral("public.png"), QStringLiteral("png")},
        {QStringLiteral("public.jpeg"), QStringLiteral("jpeg")},
        {QStringLiteral("public.tiff"), QStringLiteral("tiff")},
        {QStringLiteral("public.heic"), QStringLiteral("heic")},
        {QStringLiteral("public.heif"), QStringLiteral("heif")},
        {QStringLiteral("public.avif"), QStringLiteral("avif")},
        {QStringLiteral("public.svg-image"), QStringLiteral("svg")},
        {QStringLiteral("public.jpeg-2000"), QStringLiteral("jp2")},
        {QStringLiteral("public.xbitmap-image"), QStringLiteral("xbm")},
        {QStringLiteral("public.pbm"), QStringLiteral("pbm")},
        {QStringLiteral("public.radiance"), QStringLiteral("pic")},
        {QStringLiteral("com.compuserve.gif"), QStringLiteral("gif")},
        {QStringLiteral("com.microsoft.bmp"), QStringLiteral("bmp")},
        {QStringLiteral("com.microsoft.ico"), QStringLiteral("ico")},
        {QStringLiteral("com.microsoft.cur"), QStringLiteral("cur")},
        {QStringLiteral("com.apple.icns"), QStringLiteral("icns")},
        {QStringLiteral("com.apple.pict"), QStringLiteral("pict")},
        {QStringLiteral("com.adobe.photoshop-image"), QStringLiteral("psd")},
        {QStringLiteral("com.truevision.tga-image"), QStringLiteral("tga")},
        {QStringLiteral("com.ilm.openexr-image"), QStringLiteral("exr")},
        {QStringLiteral("com.sgi.sgi-image"), QStringLiteral("sgi")},
        {QStringLiteral("org.webmproject.webp"), QStringLiteral("webp")},
        {QStringLiteral("com.google.webp"), QStringLiteral("webp")},
    };
    const auto it = extensions.constFind(type);
    if (it == extensions.cend()) {
        return std::nullopt;
    }
    return *it;
}

PasteboardItem flattened(const QList<PasteboardItem>& items) {
    PasteboardItem all;
    for (const PasteboardItem& item : items) {
        all.append(item);
    }
    return all;
}

QStringList texts(const QList<PasteboardItem>& items, const QString& type) {
    QStringList result;
    for (const PasteboardItem& item : items) {
        for (const PasteboardRepresentation& representation : item) {
            if (representation.type == type) {
                result.append(QString::fromUtf8(representation.data));
                break;
            }
        }
    }
    return result;
}

ClassifierInput classifierInput(const QList<PasteboardItem>& items,
                                const std::optional<QString>& sourceBundleID, FileSystem& files,
                                ImageCodec& images, const std::function<bool()>& abandoned) {
    ClassifierInput input;
    QSet<QString> seen;
    for (const PasteboardItem& item : items) {
        for (const PasteboardRepresentation& representation : item) {
            if (!seen.contains(representation.type)) {
                seen.insert(representation.type);
                input.types.append(representation.type);
            }
        }
    }
    const QStringList itemTexts = texts(items, plainTextType);
    if (!itemTexts.isEmpty()) {
        input.text = itemTexts.join(QLatin1Char('\n'));
    }
    // A copy of a million files takes seconds to look at, file by file: a program that ends
    // meanwhile does not wait for it.
    forEachFileURL(items, [&](const QUrl& url) {
        if (abandoned && abandoned()) {
            return false;
        }
        input.fileURLs.append(url);
        input.directoryFlags.append(files.isDirectory(url.toLocalFile()));
        return true;
    });
    for (const PasteboardItem& item : items) {
        for (const PasteboardRepresentation& representation : item) {
            if (!input.calendarEventCount && calendarTypes().contains(representation.type)) {
                const QString text = QString::fromUtf8(representation.data);
                input.calendarEventCount = text.count(QStringLiteral("BEGIN:VEVENT"));
            }
        }
    }
    const PasteboardItem all = flattened(items);
    if (const std::optional<PasteboardRepresentation> image = imageRepresentation(all)) {
        input.imagePixelSize = pixelSize(images, image->data);
    }
    input.sourceBundleID = sourceBundleID;
    return input;
}

std::optional<QByteArray> thumbnailPNG(ImageCodec& images, const QByteArray& bytes) {
    return images.thumbnailPNG(bytes, thumbnailMaximumSide);
}

} // namespace vellomira::CaptureSupport
