#pragma once

#include "Features/ClipboardHistory/ItemDetail.h"
#include "Features/ClipboardHistory/ItemKind.h"
#include "Features/ClipboardHistory/PixelSize.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>

namespace vellomira {

// The facts of one captured change that decide what it is.
struct ClassifierInput {
    // In pasteboard order.
    QStringList types;
    std::optional<QString> text;
    QList<QUrl> fileURLs;
    // Per file URL, whether it is a directory.
    QList<bool> directoryFlags;
    std::optional<PixelSize> imagePixelSize;
    std::optional<qint64> calendarEventCount;
    std::optional<QString> sourceBundleID;
};

struct Classification {
    ItemKind kind = ItemKind::other;
    ItemDetail detail;
    QString text;

    friend bool operator==(const Classification&, const Classification&) = default;
};

// What a captured change is: its kind, detail and kept text. Counts and cuts are in
// characters (grapheme clusters). Set and prefix tests are exact and case-sensitive.
namespace ItemClassifier {

inline constexpr qsizetype maximumTextLength = 10000;

// The kept text of an entry of files: their paths joined with line feeds, cut as any kept text
// is (the entry's payload holds every file).
QString filesText(const QList<QUrl>& fileURLs);

const QSet<QString>& screenshotSources();
const QSet<QString>& calendarTypes();
const QSet<QString>& richTextTypes();
const QSet<QString>& codeSources();
const QStringList& codePrefixes();

Classification classify(const ClassifierInput& input);

// Split at every lone line feed; empty pieces are removed from the end only.
QList<QStringView> lines(QStringView text);
// (rows, columns) of a tab-separated table of at least two lines.
std::optional<std::pair<qint64, qint64>> tableShape(QStringView text);
bool isCode(QStringView text, const std::optional<QString>& source);
// One http or https address with a host, without white space.
bool isLink(const QString& text);

} // namespace ItemClassifier

} // namespace vellomira
