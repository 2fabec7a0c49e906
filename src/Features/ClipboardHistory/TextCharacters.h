#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Texts as the user sees them: counted and cut in extended grapheme clusters, with only a lone
// line feed separating lines (a carriage return and line feed are one character that is not a
// line feed).
namespace vellomira::TextCharacters {

qsizetype count(QStringView text);

// The first `limit` characters of the text, or the whole text when it is not longer.
QString prefix(const QString& text, qsizetype limit);

// The text split at every lone line feed, empty pieces kept but for those at the end.
QList<QStringView> lines(QStringView text);

// Whether the code unit at `index` is `c` and forms a character of its own.
bool isCharacterAt(QStringView text, qsizetype index, QChar c);

// The number of characters that consist of `c` alone (`c` is neither CR nor LF).
qsizetype countOf(QStringView text, QChar c);

// White space and line breaks at both ends removed (Unicode white space).
QStringView trimmed(QStringView text);

// Spaces (any width) and tabs at both ends removed; line breaks stay.
QStringView trimSpacesAndTabs(QStringView text);

bool isAscii(QStringView text);

} // namespace vellomira::TextCharacters
