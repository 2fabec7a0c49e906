#pragma once

#include <QtGlobal>

namespace vellomira {

// One element of an application's accessibility tree (a window, a list, a menu item), as a
// handle: it names the element and holds none of its contents. Handles of the same element
// are equal; a handle of an application that has quit names nothing any more.
struct AccessibilityElement {
    qint32 processID = 0;
    quint64 id = 0;

    friend constexpr bool operator==(const AccessibilityElement&,
                                     const AccessibilityElement&) = default;
};

} // namespace vellomira
