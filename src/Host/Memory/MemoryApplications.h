#pragma once

#include "Host/Applications.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vellomira {

// Applications in memory: a test launches, quits and brings them to the front, gives them
// window titles and windows of their own, and decides how activation requests are answered.
class MemoryApplications final : public Applications {
public:
    bool isAvailable() const override { return available_; }
    std::optional<Application> frontmost() override;
    bool activate(qint32 processID) override;
    bool isTerminated(qint32 processID) const override;
    // The launched applications, by process id.
    std::vector<Application> runningApplications() override;
    std::optional<QString> focusedWindowTitle(qint32 processID) override;
    std::optional<WindowClass> windowClass(qint32 processID) override;
    std::optional<Window> activeWindow() override;
    std::optional<qint32> windowProcess(Window window) override;
    bool activateWindow(Window window) override;
    // The window's own class, else its application's.
    std::optional<WindowClass> windowClassOf(Window window) override;
    std::unique_ptr<Observation> observe(ActivationCallback onActivate,
                                         TerminationCallback onTerminate,
                                         WindowCallback onWindow = {}) override;

    void setAvailable(bool available) { available_ = available; }
    void launch(const Application& application, std::optional<QString> windowTitle = {});
    // Quitting and coming to the front are told to every observation, as the session would.
    void quit(qint32 processID);
    // The application comes to the front in its topmost window, when it has one.
    void bringToFront(qint32 processID);
    // A window of a running application, on top of the others; it has not the focus yet.
    Window openWindow(qint32 processID, std::optional<WindowClass> windowClass = {});
    // The window comes to the front and takes the keyboard, its application with it.
    void focusWindow(Window window);
    void closeWindow(Window window);
    // No application in front (the desktop itself).
    void clearFront();
    void setWindowTitle(qint32 processID, std::optional<QString> title);
    void setWindowClass(qint32 processID, std::optional<WindowClass> windowClass);

    // Decides each activation request, of an application or of one of its windows (given its
    // process); by default a running application, or the window, comes to the front at once
    // and the request succeeds.
    void setActivationHandler(std::function<bool(qint32 processID)> handler);
    QList<qint32> activationRequests() const { return activations_; }
    QList<Window> windowActivationRequests() const { return windowActivations_; }
    int titleReadCount() const;
    // How many times the program asked for the running applications: a windowing system
    // answers with a round trip per window.
    int runningReadCount() const;
    int observationCount() const;

private:
    struct Observers;
    class MemoryObservation;
    // Calls `call` with each observation's entry, outside the lock.
    template <typename Call>
    void notify(Call call);
    struct Running {
        Application application;
        std::optional<QString> title;
        std::optional<WindowClass> windowClass;
    };
    struct OpenWindow {
        Window id = 0;
        qint32 processID = 0;
        std::optional<WindowClass> windowClass;
    };
    // The application comes forward, in that window when it has one, and the observations are
    // told; the lock is not held.
    void makeActive(std::optional<Window> window, qint32 processID, bool announceApplication);

    bool available_ = true;
    mutable std::mutex mutex_;
    std::map<qint32, Running> running_;
    std::optional<qint32> front_;
    // From the bottom of the stack to the top.
    std::vector<OpenWindow> windows_;
    std::optional<Window> activeWindow_;
    Window nextWindow_ = 0x400001;
    std::function<bool(qint32)> activationHandler_;
    QList<qint32> activations_;
    QList<Window> windowActivations_;
    int titleReads_ = 0;
    int runningReads_ = 0;
    std::shared_ptr<Observers> observers_;
};

} // namespace vellomira
