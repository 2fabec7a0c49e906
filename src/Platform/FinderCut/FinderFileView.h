#pragma once

#include "Host/AccessibilityElement.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace vellomira {

// The kind of file view that has the keyboard in a file-manager window.
enum class FinderFileView {
    icon,
    list,
    column,
    gallery,
};

// The accessibility attribute that lists the view's selected elements: the list view selects
// rows, the others children.
QString selectionAttribute(FinderFileView view);

// A role and an identifier read from one element; nothing where it could not be read.
using FinderElementKind = std::pair<std::optional<QString>, std::optional<QString>>;

// Recognizes a file view by the focused element's role and identifier, and for an element
// without identifier by its nearest ancestors (the column view's lists have no identifier of
// their own but sit inside its browser).
std::optional<FinderFileView> classifyFinderFileView(const std::optional<QString>& role,
                                                     const std::optional<QString>& identifier,
                                                     const QList<FinderElementKind>& ancestors);

// The only distinct URL of a list; nothing for none or several distinct ones.
std::optional<QUrl> singleURL(const QList<QUrl>& urls);

// Two non-empty element lists of equal length, equal position by position.
bool sameElements(const QList<AccessibilityElement>& a, const QList<AccessibilityElement>& b);

} // namespace vellomira
