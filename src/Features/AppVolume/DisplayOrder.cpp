#include "Features/AppVolume/DisplayOrder.h"

#include <QLocale>

namespace vellomira::DisplayOrder {

namespace {

// Maps a UTF-16 unit so that comparing mapped units orders strings by scalar value: surrogates
// (D800..DFFF) move above E000..FFFF, where the scalars they encode belong.
char32_t scalarRank(char16_t unit) {
    if (unit >= 0xE000) {
        return unit - 0x800;
    }
    if (unit >= 0xD800) {
        return unit + 0x2000;
    }
    return unit;
}

} // namespace

bool scalarLess(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y) {
            return scalarRank(x) < scalarRank(y);
        }
    }
    return a.size() < b.size();
}

namespace {

// The C locale has no collation of its own, and Qt's collator then compares code units, which
// puts every name that begins with an accented letter after "z". Such a session (LANG=C.UTF-8,
// common on minimal systems) gets the language-neutral order instead, which English uses.
QLocale collationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

} // namespace

NameComparator::NameComparator() : collator_(collationLocale()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int NameComparator::compare(const QString& a, const QString& b) const {
    return collator_.compare(a, b);
}

} // namespace vellomira::DisplayOrder
