#pragma once

#include "Host/AccessibilityElement.h"
#include "Platform/FinderCut/FinderFileView.h"

#include <QList>

namespace vellomira {

// A quick description of the file view that has the keyboard in the file manager's focused
// window, with its selected elements but without their files.
struct FinderFocusedFileView {
    qint32 processID = 0;
    AccessibilityElement window;
    // The focused element, which is the file view.
    AccessibilityElement focus;
    FinderFileView view = FinderFileView::icon;
    // At most 256, possibly none.
    QList<AccessibilityElement> selection;

    // Same process, window and view element, and the same selected elements in the same
    // order. An empty selection is never the same as anything: there is nothing to act on.
    bool isSameSelection(const FinderFocusedFileView& other) const {
        return processID == other.processID && window == other.window && focus == other.focus &&
               sameElements(selection, other.selection);
    }
};

} // namespace vellomira
