#include "Features/FinderCut/FinderClipboardProof.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

namespace vellomira::FinderClipboardProof {

namespace {

// The absolute strings of the standardized file URLs, sorted; nothing when one is not a
// file URL.
std::optional<QStringList> standardized(const QList<QUrl>& urls) {
    QStringList result;
    result.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (!url.isValid() || !url.isLocalFile()) {
            return std::nullopt;
        }
        result.append(url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded));
    }
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

bool matches(const QList<QUrl>& expected, const QList<QUrl>& actual, std::int64_t before,
             std::int64_t after) {
    // Exactly one write since `before` was read: a second writer could have replaced the
    // files with others of the same names.
    if (before == std::numeric_limits<std::int64_t>::max() || after != before + 1) {
        return false;
    }
    if (expected.isEmpty() || expected.size() != actual.size()) {
        return false;
    }
    const std::optional<QStringList> wanted = standardized(expected);
    if (!wanted) {
        return false;
    }
    const std::optional<QStringList> held = standardized(actual);
    if (!held) {
        return false;
    }
    if (std::adjacent_find(wanted->begin(), wanted->end()) != wanted->end()) {
        return false;
    }
    return *wanted == *held;
}

} // namespace vellomira::FinderClipboardProof
