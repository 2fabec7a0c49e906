#pragma once

#include "Host/WindowFocusSource.h"

#include <memory>
#include <vector>

namespace vellomira {

class X11Connection;

// The windows of other applications through the display and the window manager's EWMH
// properties. X11 has no tree of controls: the element under a point is the deepest window
// there, which is a client window (role window, or menu for menu types), a window inside a
// client's frame or the client (role other, whose window and top level are the client), an
// override-redirect window (a menu, tooltip or pop-up: role menu) or the desktop (unknown).
// A window's process is the one the display knows made it (X11Connection::windowProcess).
// Standard windows are those of the normal type; minimised is _NET_WM_STATE_HIDDEN (or an
// iconic WM_STATE), modal _NET_WM_STATE_MODAL. A process is regular when it owns a managed
// window of the normal type, active when it owns _NET_ACTIVE_WINDOW; its instance is its start
// time. Raising uses _NET_RESTACK_WINDOW where the window manager offers it, making main the
// _NET_ACTIVE_WINDOW request; X11 activates windows, not applications, so activating a running
// process asks nothing more. The display answers every read itself, never the application, so
// no read waits on a hung application; a read whose time-out is spent is not made.
//
// It blocks on the display's answers: give it a connection of its own, used off the main
// thread, so that its replies never hold up the events of the program's main connection.
class X11WindowFocusSource final : public WindowFocusSource {
public:
    explicit X11WindowFocusSource(std::shared_ptr<X11Connection> connection);

    bool isTrusted() override;
    std::optional<WindowFocusElement> hitTest(InputLocation point, float timeout) override;
    std::optional<WindowFocusElement> relation(WindowFocusRelation relation,
                                               const WindowFocusElement& element,
                                               float timeout) override;
    std::optional<WindowFocusRole> role(const WindowFocusElement& element, float timeout) override;
    std::optional<bool> isStandardWindow(const WindowFocusElement& element, float timeout) override;
    std::optional<bool> flag(WindowFocusFlag flag, const WindowFocusElement& element,
                             float timeout) override;
    std::optional<qint32> processID(const WindowFocusElement& element) override;
    std::optional<WindowFocusProcess> process(qint32 processID) override;
    std::optional<quint64> runningInstance(qint32 processID) override;
    std::optional<WindowFocusElement> application(qint32 processID) override;
    std::optional<std::vector<WindowListEntry>> windowList() override;
    bool raise(const WindowFocusElement& window, float timeout) override;
    bool makeMain(const WindowFocusElement& window, float timeout) override;
    bool activate(qint32 processID) override;

private:
    std::optional<quint32> clientOf(quint32 window);
    std::optional<qint32> processOf(quint32 window);
    std::vector<quint32> atoms(quint32 window, const char* property);
    std::optional<quint32> windowType(quint32 client);
    std::optional<quint32> activeWindow();
    std::vector<quint32> clients();
    bool supports(const char* atom);
    void sendToRoot(quint32 window, const char* type, std::vector<quint32> data);

    std::shared_ptr<X11Connection> connection_;
};

} // namespace vellomira
