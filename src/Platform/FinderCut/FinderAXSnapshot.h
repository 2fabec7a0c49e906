#pragma once

#include "Host/AccessibilityElement.h"

#include <QList>
#include <QUrl>
#include <utility>

namespace vellomira {

// A proven description of a selection in the file manager: which window and view had the
// keyboard, which files exactly were selected, and which place the window showed. Never
// changes once made; shared between the main thread and the feature's queue.
class FinderAXSnapshot {
public:
    FinderAXSnapshot(qint32 processID, AccessibilityElement window, AccessibilityElement focus,
                     QList<QUrl> files, QList<QUrl> pathIdentity, double capturedAt)
        : processID_(processID), window_(window), focus_(focus), files_(std::move(files)),
          pathIdentity_(std::move(pathIdentity)), capturedAt_(capturedAt) {}

    qint32 processID() const { return processID_; }
    AccessibilityElement window() const { return window_; }
    AccessibilityElement focus() const { return focus_; }
    // One normalized file URL per selected element, in the order of the selection.
    const QList<QUrl>& files() const { return files_; }
    // The URLs of the window's path bar: two snapshots with equal ones show the same place.
    // Never empty.
    const QList<QUrl>& pathIdentity() const { return pathIdentity_; }
    // Seconds of system uptime when it was made; its age decides whether it may be used.
    double capturedAt() const { return capturedAt_; }

private:
    const qint32 processID_;
    const AccessibilityElement window_;
    const AccessibilityElement focus_;
    const QList<QUrl> files_;
    const QList<QUrl> pathIdentity_;
    const double capturedAt_;
};

} // namespace vellomira
