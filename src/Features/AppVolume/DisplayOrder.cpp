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

NameComparator::NameComparator() : collator_(QLocale()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int NameComparator::compare(const QString& a, const QString& b) const {
    return collator_.compare(a, b);
}

} // namespace vellomira::DisplayOrder
