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
    // Comparing two keys gives what compare() gives for their names.
    QCollatorSortKey sortKey(const QString& name) const { return collator_.sortKey(name); }

private:
    QCollator collator_;
};

// Stable sort by name (localized, case-insensitive), ties broken by the plain text order of
// the id: the order of mixer rows and of devices of the same kind.
template <typename T, typename Name, typename Id>
void sortByNameThenId(std::vector<T>& items, Name name, Id id) {
    // Each name is collated once, into a key that compares as plain bytes: the mixer sorts its
    // rows at every reading of the playing processes, and asking the collator for every pair
    // the sort compares made that the larger part of a reading with hundreds of applications.
    const NameComparator names;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(items.size());
    for (const T& item : items) {
        keys.push_back(names.sortKey(name(item)));
    }
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byName = keys[a].compare(keys[b]);
        if (byName != 0) {
            return byName < 0;
        }
        return scalarLess(id(items[a]), id(items[b]));
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(items[index]));
    }
    items = std::move(sorted);
}

} // namespace DisplayOrder

} // namespace vellomira
