#include "Features/ClipboardHistory/ItemClassifier.h"

#include "Features/ClipboardHistory/ColorValue.h"
#include "Features/ClipboardHistory/TextCharacters.h"
#include "Features/ClipboardHistory/TypeConformance.h"

#include <QRegularExpression>
#include <algorithm>

namespace vellomira::ItemClassifier {

namespace {

using TypeConformance::Family;

bool anyConforms(const QStringList& types, Family family) {
    return std::ranges::any_of(
        types, [family](const QString& type) { return TypeConformance::conforms(type, family); });
}

bool containsAny(const QStringList& types, const QSet<QString>& wanted) {
    return std::ranges::any_of(types, [&](const QString& type) { return wanted.contains(type); });
}

bool isEmailAddress(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

Classification classifyFiles(const ClassifierInput& input) {
    const qsizetype n = input.fileURLs.size();
    const bool allDirectories =
        input.directoryFlags.size() == n &&
        std::ranges::all_of(input.directoryFlags, [](bool isDirectory) { return isDirectory; });
    const ItemKind kind = allDirectories ? ItemKind::folder
                          : n == 1       ? ItemKind::file
                                         : ItemKind::files;
    return Classification{kind, n == 1 ? ItemDetail::none() : ItemDetail::fileCount(n),
                          filesText(input.fileURLs)};
}

} // namespace

QString filesText(const QList<QUrl>& fileURLs) {
    // Paths are joined only until the text is over the limit: the history's index holds every
    // entry's text, and is written whole at every change.
    QString text;
    qsizetype countedAt = maximumTextLength;
    for (const QUrl& url : fileURLs) {
        if (!text.isEmpty()) {
            text += u'\n';
        }
        text += url.path();
        if (text.size() > countedAt) {
            if (TextCharacters::count(text) > maximumTextLength) {
                break;
            }
            countedAt = text.size() * 2;
        }
    }
    return TextCharacters::prefix(text, maximumTextLength);
}

const QSet<QString>& screenshotSources() {
    static const QSet<QString> sources{QStringLiteral("com.apple.screencaptureui"),
                                       QStringLiteral("com.apple.Screenshot"),
                                       QStringLiteral("com.apple.screenshot.launcher")};
    return sources;
}

const QSet<QString>& calendarTypes() {
    static const QSet<QString> types{QStringLiteral("com.apple.ical.ics"),
                                     QStringLiteral("text/calendar"),
                                     QStringLiteral("public.calendar-event")};
    return types;
}

const QSet<QString>& richTextTypes() {
    static const QSet<QString> types{QStringLiteral("public.rtf"), QStringLiteral("public.html"),
                                     QStringLiteral("com.apple.flat-rtfd"),
                                     QStringLiteral("com.apple.rtfd")};
    return types;
}

const QSet<QString>& codeSources() {
    static const QSet<QString> sources{
        QStringLiteral("com.microsoft.VSCode"),
        QStringLiteral("com.microsoft.VSCodeInsiders"),
        QStringLiteral("com.apple.dt.Xcode"),
        QStringLiteral("com.sublimetext.4"),
        QStringLiteral("com.sublimetext.3"),
        QStringLiteral("dev.zed.Zed"),
        QStringLiteral("com.todesktop.230313mzl4w4u92"),
        QStringLiteral("com.panic.Nova"),
        QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.Warp-Stable"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("net.kovidgoyal.kitty"),
        QStringLiteral("org.alacritty"),
        QStringLiteral("com.barebones.bbedit"),
    };
    return sources;
}

const QStringList& codePrefixes() {
    static const QStringList prefixes{QStringLiteral("com.jetbrains.")};
    return prefixes;
}

QList<QStringView> lines(QStringView text) {
    return TextCharacters::lines(text);
}

std::optional<std::pair<qint64, qint64>> tableShape(QStringView text) {
    const QList<QStringView> rows = lines(text);
    if (rows.size() < 2) {
        return std::nullopt;
    }
    // A tab is always a character of its own, so counting code units counts characters.
    const qsizetype tabs = rows.front().count(u'\t');
    if (tabs < 1) {
        return std::nullopt;
    }
    for (QStringView row : rows) {
        if (row.count(u'\t') != tabs) {
            return std::nullopt;
        }
    }
    return std::pair<qint64, qint64>(rows.size(), tabs + 1);
}

bool isCode(QStringView text, const std::optional<QString>& source) {
    if (source && (codeSources().contains(*source) ||
                   std::ranges::any_of(codePrefixes(), [&](const QString& prefix) {
                       return source->startsWith(prefix, Qt::CaseSensitive);
                   }))) {
        return true;
    }
    const qsizetype opening = TextCharacters::countOf(text, u'{');
    const bool braces = opening > 0 && TextCharacters::countOf(text, u'}') == opening;

    const QList<QStringView> textLines = lines(text);
    const bool semicolons = std::ranges::any_of(textLines, [](QStringView line) {
        const QStringView trimmed = TextCharacters::trimSpacesAndTabs(line);
        return TextCharacters::isCharacterAt(trimmed, trimmed.size() - 1, u';');
    });
    const bool indentation =
        textLines.size() > 1 && std::ranges::any_of(textLines, [](QStringView line) {
            return line.startsWith(u'\t') ||
                   (line.startsWith(u"    ") && TextCharacters::isCharacterAt(line, 3, u' '));
        });
    return int(braces) + int(semicolons) + int(indentation) >= 2;
}

bool isLink(const QString& text) {
    if (std::ranges::any_of(text, [](QChar c) { return c.isSpace(); })) {
        return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return false;
    }
    return !url.host().isEmpty();
}

Classification classify(const ClassifierInput& input) {
    if (!input.fileURLs.isEmpty()) {
        return classifyFiles(input);
    }
    const QString fullText = input.text.value_or(QString());
    const QString trimmedText = TextCharacters::trimmed(fullText).toString();
    const auto keptText = [&] { return TextCharacters::prefix(fullText, maximumTextLength); };

    if (trimmedText.isEmpty() && anyConforms(input.types, Family::image)) {
        const bool isScreenshot =
            input.sourceBundleID && screenshotSources().contains(*input.sourceBundleID);
        const ItemDetail detail =
            input.imagePixelSize
                ? ItemDetail::pixels(input.imagePixelSize->width, input.imagePixelSize->height)
                : ItemDetail::none();
        return Classification{isScreenshot ? ItemKind::screenshot : ItemKind::image, detail, {}};
    }
    if (anyConforms(input.types, Family::audio)) {
        return Classification{ItemKind::audio, ItemDetail::none(), keptText()};
    }
    if (anyConforms(input.types, Family::movie)) {
        return Classification{ItemKind::video, ItemDetail::none(), keptText()};
    }
    if (containsAny(input.types, calendarTypes())) {
        return Classification{ItemKind::calendarEvent,
                              input.calendarEventCount
                                  ? ItemDetail::events(*input.calendarEventCount)
                                  : ItemDetail::none(),
                              keptText()};
    }
    if (input.text && !trimmedText.isEmpty()) {
        if (isLink(trimmedText)) {
            return Classification{ItemKind::link, ItemDetail::none(), trimmedText};
        }
        if (isEmailAddress(trimmedText)) {
            return Classification{ItemKind::email, ItemDetail::none(), trimmedText};
        }
        if (const auto color = ColorValue::parse(trimmedText)) {
            return Classification{ItemKind::color, ItemDetail::color(*color), trimmedText};
        }
        if (const auto shape = tableShape(fullText)) {
            return Classification{ItemKind::table, ItemDetail::table(shape->first, shape->second),
                                  keptText()};
        }
        const qint64 lineCount = std::max<qint64>(1, lines(fullText).size());
        const ItemKind kind = isCode(fullText, input.sourceBundleID)      ? ItemKind::code
                              : containsAny(input.types, richTextTypes()) ? ItemKind::richText
                                                                          : ItemKind::text;
        return Classification{kind, ItemDetail::lines(lineCount), keptText()};
    }
    const bool hasAppType = std::ranges::any_of(input.types, [](const QString& type) {
        return !type.startsWith(u"public.") && !type.startsWith(u"dyn.") &&
               !type.startsWith(u"org.nspasteboard.");
    });
    return Classification{
        hasAppType ? ItemKind::appContent : ItemKind::other, ItemDetail::none(), {}};
}

} // namespace vellomira::ItemClassifier
