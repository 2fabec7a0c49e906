#pragma once

#include "Host/InputEvent.h"
#include "Host/WindowFocusSource.h"

#include <QUuid>

namespace vellomira {

// The result of one inspection: a window under the pointer that a right click may focus.
struct RightClickWindowTarget {
    // Made fresh for each inspection result.
    QUuid identity;
    // The desktop point that was inspected.
    InputLocation point;
    qint32 processID = 0;
    // The target application is active and its focused window is the target window.
    bool hasKeyboardFocus = false;
    // The running application as the inspection found it.
    WindowFocusProcess process;
    WindowFocusElement window;
    // The application element of the target process.
    WindowFocusElement application;

    // The process still runs and is the one the inspection found: its identifier was not
    // reused by another. Cheap enough for the main thread.
    bool isProcessAlive(WindowFocusSource& source) const {
        return !process.isTerminated && processID > 0 &&
               source.runningInstance(processID) == process.instance;
    }
};

} // namespace vellomira
