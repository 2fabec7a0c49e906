#include "Features/ClipboardHistory/TextCharacters.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace vellomira::TextCharacters {

namespace {

// Between two ASCII code units there is always a character boundary but within CR LF; only
// text around other code units needs the full segmentation rules.
bool isBoundary(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    if (before < 0x80 && after < 0x80) {
        return !(before == u'\r' && after == u'\n');
    }
    // Segmentation looks only at nearby code units (but for long runs of flags, far beyond any
    // text this asks about), so a window keeps a check from scanning a long text.
    constexpr qsizetype context = 64;
    const qsizetype start = std::max<qsizetype>(0, position - context);
    const qsizetype end = std::min(text.size(), position + context);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + start,
                               end - start);
    finder.setPosition(position - start);
    return finder.isAtBoundary();
}

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

QStringView trimSpacesAndTabs(QStringView text) {
    while (!text.isEmpty() && isSpaceOrTab(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isSpaceOrTab(text.back())) {
        text.chop(1);
    }
    return text;
}

qsizetype count(QStringView text) {
    if (isAscii(text)) {
        qsizetype pairs = 0;
        for (qsizetype i = 1; i < text.size(); ++i) {
            pairs += text[i - 1] == u'\r' && text[i] == u'\n';
        }
        return text.size() - pairs;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype characters = 0;
    while (finder.toNextBoundary() >= 0) {
        ++characters;
    }
    return characters;
}

QString prefix(const QString& text, qsizetype limit) {
    // A character takes at least one code unit, so a text this short cannot be over the limit.
    if (text.size() <= limit) {
        return text;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < limit; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.first(end);
}

QList<QStringView> lines(QStringView text) {
    QList<QStringView> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            result.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    result.append(text.sliced(start));
    while (!result.isEmpty() && result.back().isEmpty()) {
        result.removeLast();
    }
    return result;
}

bool isCharacterAt(QStringView text, qsizetype index, QChar c) {
    return index >= 0 && index < text.size() && text[index] == c && isBoundary(text, index) &&
           isBoundary(text, index + 1);
}

qsizetype countOf(QStringView text, QChar c) {
    if (isAscii(text)) {
        return text.count(c);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype found = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        found += end - start == 1 && text[start] == c;
        start = end;
    }
    return found;
}

QStringView trimmed(QStringView text) {
    return text.trimmed();
}

} // namespace vellomira::TextCharacters
