#pragma once

#include "Host/Applications.h"

#include <memory>

namespace vellomira {

class DesktopEntries;
class X11Connection;

// Applications through the window manager's EWMH properties: _NET_ACTIVE_WINDOW for the front,
// the display's own knowledge of a window's process (X11Connection::windowProcess, which falls
// back on _NET_WM_PID), _NET_WM_NAME (else WM_NAME) for its title, and the
// _NET_ACTIVE_WINDOW request to bring one forward. The application's identifier and name are
// those of the desktop entry its window matches (DesktopEntries::forWindow), else the class of
// WM_CLASS: so they are while the index is first read, and without an index.
class X11Applications final : public Applications {
public:
    explicit X11Applications(std::shared_ptr<X11Connection> connection,
                             std::shared_ptr<DesktopEntries> entries = nullptr);

    bool isAvailable() const override { return connection_ != nullptr; }
    std::optional<Application> frontmost() override;
    bool activate(qint32 processID) override;
    bool isTerminated(qint32 processID) const override;
    // The processes of the windows in _NET_CLIENT_LIST, once each, in its order.
    std::vector<Application> runningApplications() override;
    std::optional<QString> focusedWindowTitle(qint32 processID) override;
    std::optional<WindowClass> windowClass(qint32 processID) override;
    std::optional<Window> activeWindow() override;
    // Nothing for a window no longer in _NET_CLIENT_LIST_STACKING.
    std::optional<qint32> windowProcess(Window window) override;
    bool activateWindow(Window window) override;
    std::optional<WindowClass> windowClassOf(Window window) override;
    // Activation is told when the active window passes to another process; a quit when the
    // last window of a process leaves the window manager's list and the process is gone.
    std::unique_ptr<Observation> observe(ActivationCallback onActivate,
                                         TerminationCallback onTerminate,
                                         WindowCallback onWindow = {}) override;

private:
    class X11Observation;
    std::optional<qint32> processOf(quint32 window);
    // The application of a window whose process is known.
    std::optional<Application> applicationOf(quint32 window);
    // The window of the process that is active, else its topmost one.
    std::optional<quint32> windowOf(qint32 processID);
    std::optional<WindowClass> classOf(quint32 window);
    // The _NET_ACTIVE_WINDOW request; false without a window manager that takes it.
    bool requestActivation(quint32 window);
    std::optional<QString> text(quint32 window, const char* property, const char* type);
    // WM_CLASS: the instance name, then the class name.
    std::pair<QString, QString> classNames(quint32 window);
    std::optional<QString> namedEntry(quint32 window);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<DesktopEntries> entries_;
};

} // namespace vellomira
