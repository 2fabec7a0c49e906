#include "Features/FinderCut/FinderCommandNames.h"

#include "Features/FinderCut/FinderCutError.h"
#include "Features/FinderCut/StringsPropertyList.h"

#include <QSet>
#include <array>
#include <utility>

namespace vellomira {

namespace {

const QString copyIdentifier = QStringLiteral("_NS:8");
const QString moveIdentifier = QStringLiteral("_NS:38");

const QString stringsResource = QStringLiteral("LocalizableMerged");
const QString stringsExtension = QStringLiteral("strings");

// The strings keys of the five lists, in field order.
const QStringList titleKeys = {
    QStringLiteral("ME2"),    QStringLiteral("N47_V2"), QStringLiteral("N47_V3"),
    QStringLiteral("N66_V1"), QStringLiteral("N66_V2"),
};

// Titles are equal when they are canonically equivalent: the same text may come composed
// from one source and decomposed from another.
QString canonical(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

bool sameTitle(const QString& a, const QString& b) {
    return canonical(a) == canonical(b);
}

bool containsTitle(const QStringList& titles, const QString& title) {
    const QString wanted = canonical(title);
    for (const QString& candidate : titles) {
        if (canonical(candidate) == wanted) {
            return true;
        }
    }
    return false;
}

bool matchesTemplate(const QStringList& templates, const QString& placeholder,
                     const QString& replacement, const QString& title) {
    for (const QString& titleTemplate : templates) {
        if (sameTitle(QString(titleTemplate).replace(placeholder, replacement), title)) {
            return true;
        }
    }
    return false;
}

// Distinct titles in the order they were first found.
struct TitleSet {
    QStringList titles;
    QSet<QString> seen;

    void insert(const QString& title) {
        if (!seen.contains(canonical(title))) {
            seen.insert(canonical(title));
            titles.append(title);
        }
    }
};

} // namespace

const QString FinderCommandNames::defaultBundlePath =
    QStringLiteral("/System/Library/CoreServices/Finder.app");

FinderCommandNames::FinderCommandNames(QStringList copy, QStringList copyOne, QStringList copyMany,
                                       QStringList moveOne, QStringList moveMany)
    : copy_(std::move(copy)), copyOne_(std::move(copyOne)), copyMany_(std::move(copyMany)),
      moveOne_(std::move(moveOne)), moveMany_(std::move(moveMany)) {}

FinderCommandNames FinderCommandNames::installed(const BundleResources& bundles,
                                                 const QString& bundlePath) {
    const std::optional<QStringList> localizations = bundles.localizations(bundlePath);
    if (!localizations) {
        throw FinderCutError::unavailable();
    }
    std::array<TitleSet, 5> found;
    for (const QString& localization : *localizations) {
        const std::optional<QByteArray> bytes =
            bundles.localizedResource(bundlePath, localization, stringsResource, stringsExtension);
        if (!bytes) {
            continue;
        }
        const auto strings = StringsPropertyList::parse(*bytes, titleKeys);
        if (!strings) {
            continue;
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            const auto entry = strings->find(titleKeys[static_cast<qsizetype>(i)]);
            if (entry != strings->end()) {
                found[i].insert(entry->second);
            }
        }
    }
    // Without a Copy and a Move title neither half of a cut could be recognised.
    if (found[0].titles.isEmpty() || found[3].titles.isEmpty()) {
        throw FinderCutError::unavailable();
    }
    return FinderCommandNames(found[0].titles, found[1].titles, found[2].titles, found[3].titles,
                              found[4].titles);
}

bool FinderCommandNames::isCopy(const QString& identifier, const QString& title,
                                const QStringList& fileNames) const {
    if (identifier != copyIdentifier || fileNames.isEmpty()) {
        return false;
    }
    if (containsTitle(copy_, title)) {
        return true;
    }
    if (fileNames.size() == 1) {
        return matchesTemplate(copyOne_, QStringLiteral("^1"), fileNames.front(), title);
    }
    return matchesTemplate(copyMany_, QStringLiteral("^0"), QString::number(fileNames.size()),
                           title);
}

bool FinderCommandNames::isMove(const QString& identifier, const QString& title,
                                std::int64_t count) const {
    if (identifier != moveIdentifier || count < 1) {
        return false;
    }
    if (count == 1) {
        return containsTitle(moveOne_, title);
    }
    return matchesTemplate(moveMany_, QStringLiteral("^0"), QString::number(count), title);
}

} // namespace vellomira
