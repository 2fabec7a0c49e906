#include "Platform/FinderCut/FinderFileView.h"

#include <algorithm>

namespace vellomira {

namespace {

// Only this many ancestors are looked at: the column view's browser sits two levels up, and
// every further level costs a call into the file manager.
constexpr qsizetype columnAncestors = 3;

} // namespace

QString selectionAttribute(FinderFileView view) {
    return view == FinderFileView::list ? QStringLiteral("AXSelectedRows")
                                        : QStringLiteral("AXSelectedChildren");
}

std::optional<FinderFileView> classifyFinderFileView(const std::optional<QString>& role,
                                                     const std::optional<QString>& identifier,
                                                     const QList<FinderElementKind>& ancestors) {
    if (!role) {
        return std::nullopt;
    }
    if (*role == QLatin1String("AXList") && identifier == QStringLiteral("IconView")) {
        return FinderFileView::icon;
    }
    if (*role == QLatin1String("AXList") && identifier == QStringLiteral("GalleryView")) {
        return FinderFileView::gallery;
    }
    if (*role == QLatin1String("AXOutline") && identifier == QStringLiteral("ListView")) {
        return FinderFileView::list;
    }
    if (*role == QLatin1String("AXList") && !identifier) {
        const FinderElementKind browser{QStringLiteral("AXBrowser"), QStringLiteral("ColumnView")};
        const auto nearest = ancestors.mid(0, columnAncestors);
        if (std::find(nearest.begin(), nearest.end(), browser) != nearest.end()) {
            return FinderFileView::column;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> singleURL(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        return std::nullopt;
    }
    const QUrl& first = urls.front();
    if (std::any_of(urls.begin(), urls.end(), [&](const QUrl& url) { return url != first; })) {
        return std::nullopt;
    }
    return first;
}

bool sameElements(const QList<AccessibilityElement>& a, const QList<AccessibilityElement>& b) {
    return !a.isEmpty() && a == b;
}

} // namespace vellomira
