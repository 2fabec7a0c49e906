#pragma once

#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Features/ClipboardHistory/PasteboardRepresentation.h"
#include "Features/ClipboardHistory/PixelSize.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <functional>
#include <optional>

namespace vellomira {

class FileSystem;
class ImageCodec;

// Functions over captured representations, shared by capture, link previews, choosing and
// the panel's item services. Nothing here keeps state.
namespace CaptureSupport {

// What a copy that is too large to keep whole is reduced to: "public.utf8-plain-text",
// "public.file-url".
const QSet<QString>& reducedTypes();
// "com.apple.ical.ics", "text/calendar", "public.calendar-event".
const QSet<QString>& calendarTypes();

inline constexpr int thumbnailMaximumSide = 512;

// Some representation, outside the "org.nspasteboard." markers, has at least one byte.
bool isReadable(const QList<PasteboardItem>& items);
// Per item, its first "public.file-url" representation as a file URL; other URLs are dropped.
// Once `abandoned` is true, between two files, it reads no more: what it gives then is unfinished.
QList<QUrl> fileURLs(const QList<PasteboardItem>& items,
                     const std::function<bool()>& abandoned = {});
// The first of them, found without reading the others.
std::optional<QUrl> firstFileURL(const QList<PasteboardItem>& items);
// The first representation whose type is an image type.
std::optional<PasteboardRepresentation> imageRepresentation(const PasteboardItem& representations);
std::optional<PixelSize> pixelSize(ImageCodec& images, const QByteArray& bytes);
// What the classifier needs; asks the file system which file URLs are directories. Once
// `abandoned` is true, between two files, it reads no more: what it gives then is unfinished.
ClassifierInput classifierInput(const QList<PasteboardItem>& items,
                                const std::optional<QString>& sourceBundleID, FileSystem& files,
                                ImageCodec& images, const std::function<bool()>& abandoned = {});
// A PNG whose longer side is at most 512 pixels.
std::optional<QByteArray> thumbnailPNG(ImageCodec& images, const QByteArray& bytes);

// The file-name extension of an image type ("public.jpeg" gives "jpeg"); nothing for a type
// without one.
std::optional<QString> preferredExtension(const QString& type);

// Every representation of every item, in order.
PasteboardItem flattened(const QList<PasteboardItem>& items);
// Per item, its first representation of `type` decoded as UTF-8 (invalid sequences replaced),
// for the items that have one.
QStringList texts(const QList<PasteboardItem>& items, const QString& type);

} // namespace CaptureSupport

} // namespace vellomira
