#pragma once

#include "Host/WindowFocusSource.h"

#include <QList>
#include <map>
#include <mutex>

namespace vellomira {

class ManualClock;

// A desktop in memory: windows of applications stacked front to back, each with controls
// inside it, the active window, and an answer to focus requests the test chooses (at once,
// after a number of looks, never). Calls can cost virtual time and reads can fail, as with a
// slow or hung application.
class MemoryWindowFocusSource final : public WindowFocusSource {
public:
    struct Window {
        qint32 processID = 0;
        // The frame in desktop coordinates; a point on its edge is inside.
        double x = 0.0;
        double y = 0.0;
        double width = 100.0;
        double height = 100.0;
        WindowFocusRole role = WindowFocusRole::window;
        bool standard = true;
        bool minimized = false;
        bool modal = false;
        // A point inside hits a control of the window (role other) rather than the window.
        bool hitsControl = true;
        // The control's "window" and "top-level element" agree, as they do but for odd
        // toolkits.
        bool relationsAgree = true;
        int layer = 0;
        double alpha = 1.0;
    };

    enum class FocusAnswer {
        // An activation request makes the window made main the active one at once.
        immediate,
        // ... once the active window was looked at `focusDelayLooks` times.
        afterLooks,
        // The application never comes forward.
        never,
    };

    explicit MemoryWindowFocusSource(ManualClock* clock = nullptr) : clock_(clock) {}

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

    // Applications: a launch of a running identifier is a new process under a reused one.
    void launch(qint32 processID, bool regular = true);
    void quit(qint32 processID);
    // Opens a window in front of the others.
    WindowFocusElement open(const Window& window);
    void close(const WindowFocusElement& window);
    void update(const WindowFocusElement& window, const Window& attributes);
    // Makes a window the active one and its application's focused one.
    void activateWindow(const WindowFocusElement& window);
    std::optional<WindowFocusElement> activeWindow() const;

    void setTrusted(bool trusted);
    void setFocusAnswer(FocusAnswer answer, int looks = 0);
    // Every read and request advances the clock by this much, as a slow application would.
    void setCallCost(double seconds);
    // Reads of attributes (role, subrole, flags, relations) fail, as with a hung application.
    void setFailingReads(bool failing);
    // The window-server list cannot be had.
    void setWindowListMissing(bool missing);
    // Called on every read, with the name of the call, to act in the middle of an inspection.
    void setOnCall(std::function<void(const char* call)> onCall);

    QList<WindowFocusElement> raised() const;
    QList<WindowFocusElement> madeMain() const;
    QList<qint32> activations() const;
    int callCount() const;

private:
    struct OpenWindow {
        quint64 id = 0;
        Window window;
    };
    struct Running {
        bool regular = true;
        quint64 instance = 0;
        std::optional<quint64> focused;
    };

    // Counts the call, runs its cost and the test's hook; false when the read fails.
    bool call(const char* name, std::unique_lock<std::mutex>& lock, bool isAttributeRead = true);
    const OpenWindow* find(quint64 id) const;
    static bool contains(const Window& window, InputLocation point);
    void settleFocus();

    ManualClock* clock_;
    mutable std::mutex mutex_;
    // Front to back.
    std::vector<OpenWindow> windows_;
    std::map<qint32, Running> running_;
    std::optional<quint64> active_;
    std::optional<quint64> wanted_;
    int looksUntilFocus_ = 0;
    quint64 nextID_ = 1;
    quint64 nextInstance_ = 1;
    bool trusted_ = true;
    FocusAnswer answer_ = FocusAnswer::immediate;
    int answerLooks_ = 0;
    double callCost_ = 0.0;
    bool failingReads_ = false;
    bool listMissing_ = false;
    std::function<void(const char*)> onCall_;
    QList<WindowFocusElement> raised_;
    QList<WindowFocusElement> madeMain_;
    QList<qint32> activations_;
    int calls_ = 0;
};

} // namespace vellomira
