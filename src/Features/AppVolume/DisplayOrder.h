#pragma once

#include <QCollator>
#include <QString>
#include <algorithm>
#include <vector>

namespace vellomira {

// The two text orders the mixer shows and stores things in.
namespace DisplayOrder {

// Plain text order: by Unicode scalar values. QString's own operator< compares UTF-16 code
// units, which puts characters above U+FFFF before U+E000..U+FFFF; saved lists and ids must
// not depend on that encoding detail.
bool scalarLess(const QString& a, const QString& b);

// Names as a person reads them: the user's locale, letter case ignored; negative, zero or
// positive as for strcmp.
class NameComparator {
public:
    NameComparator();

    int compare(const QString& a, const QString& b) const;

private:
    QCollator collator_;
};

// Stable sort by name (localized, case-insensitive), ties broken by the plain text order of
// the id: the order of mixer rows and of devices of the same kind.
template <typename T, typename Name, typename Id>
void sortByNameThenId(std::vector<T>& items, Name name, Id id) {
    const NameComparator names;
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const int byName = names.compare(name(a), name(b));
        if (byName != 0) {
            return byName < 0;
        }
        return scalarLess(id(a), id(b));
    });
}

} // namespace DisplayOrder

} // namespace vellomira
