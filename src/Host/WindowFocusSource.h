#pragma once

#include "Host/InputEvent.h"

#include <QtGlobal>
#include <optional>
#include <vector>

namespace vellomira {

// What an element under the pointer is.
enum class WindowFocusRole { window, menu, sheet, drawer, other, unknown };

// An element related to another: the window it ultimately belongs to (its top-level element),
// the window that holds it, and for an application element its focused window.
enum class WindowFocusRelation { topLevel, window, focusedWindow };

enum class WindowFocusFlag { minimized, modal };

// A running application as the windowing system sees it.
struct WindowFocusProcess {
    // An ordinary application with windows of its own (not an agent, panel or daemon).
    bool isRegular = false;
    bool isTerminated = false;
    // It owns the active window.
    bool isActive = false;
    // Tells two runs of a process identifier apart: equal only for the same running process,
    // so a reused identifier is not taken for the application seen before.
    quint64 instance = 0;

    friend bool operator==(const WindowFocusProcess&, const WindowFocusProcess&) = default;
};

// One element of the desktop (a window, something inside a window, an application), opaque to
// everyone but the source that made it. Two elements are equal when they name the same thing.
struct WindowFocusElement {
    quint64 value = 0;

    friend bool operator==(const WindowFocusElement&, const WindowFocusElement&) = default;
};

// One on-screen window of the window server's list, front to back.
struct WindowListEntry {
    // Windows of ordinary applications sit on layer 0; panels, menus and overlays above it.
    std::optional<int> layer;
    std::optional<double> alpha;
    // Its frame on the desktop, in InputLocation's coordinates (origin at the bottom left).
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<qint32> ownerProcessID;
};

// The right-click utility's way to the windows of other applications: the element under a
// point, its role and relations, window attributes, processes, and the requests that bring a
// window forward. Every read answers nothing when it cannot be made within its time-out
// (seconds). Reads and requests block while the windowing system answers, so they are made
// off the main thread; any thread may call them.
class WindowFocusSource {
public:
    virtual ~WindowFocusSource() = default;

    // Whether this process may inspect and drive other applications' windows.
    virtual bool isTrusted() = 0;

    // The deepest element at a desktop point.
    virtual std::optional<WindowFocusElement> hitTest(InputLocation point, float timeout) = 0;
    virtual std::optional<WindowFocusElement>
    relation(WindowFocusRelation relation, const WindowFocusElement& element, float timeout) = 0;
    virtual std::optional<WindowFocusRole> role(const WindowFocusElement& element,
                                                float timeout) = 0;
    // Whether a window is an ordinary document window (not a dialog, panel, palette, ...).
    virtual std::optional<bool> isStandardWindow(const WindowFocusElement& element,
                                                 float timeout) = 0;
    virtual std::optional<bool> flag(WindowFocusFlag flag, const WindowFocusElement& element,
                                     float timeout) = 0;
    virtual std::optional<qint32> processID(const WindowFocusElement& element) = 0;
    // The running application of a process identifier; nothing when none runs under it.
    virtual std::optional<WindowFocusProcess> process(qint32 processID) = 0;
    // The instance of the process that runs under an identifier now; nothing when none does.
    // Asks the windowing system nothing, so the main thread may call it.
    virtual std::optional<quint64> runningInstance(qint32 processID) = 0;
    // The application element of a process identifier.
    virtual std::optional<WindowFocusElement> application(qint32 processID) = 0;

    // The on-screen windows, frontmost first; nothing when the list cannot be had.
    virtual std::optional<std::vector<WindowListEntry>> windowList() = 0;

    // Raises a window above the others of the desktop; true when the request was made.
    virtual bool raise(const WindowFocusElement& window, float timeout) = 0;
    // Makes a window the main (active) one of its application; true when the request was made.
    virtual bool makeMain(const WindowFocusElement& window, float timeout) = 0;
    // Asks the application of a process to come to the front; true when the request was made.
    virtual bool activate(qint32 processID) = 0;
};

} // namespace vellomira
