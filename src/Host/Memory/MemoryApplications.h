#pragma once

#include "Host/Applications.h"

#include <QList>
#include <functional>
#include <map>
#include <mutex>

namespace vellomira {

// Applications in memory: a test launches, quits and brings them to the front, gives them
// window titles, and decides how activation requests are answered.
class MemoryApplications final : public Applications {
public:
    bool isAvailable() const override { return available_; }
    std::optional<Application> frontmost() override;
    bool activate(qint32 processID) override;
    bool isTerminated(qint32 processID) const override;
    std::optional<QString> focusedWindowTitle(qint32 processID) override;

    void setAvailable(bool available) { available_ = available; }
    void launch(const Application& application, std::optional<QString> windowTitle = {});
    void quit(qint32 processID);
    void bringToFront(qint32 processID);
    // No application in front (the desktop itself).
    void clearFront();
    void setWindowTitle(qint32 processID, std::optional<QString> title);

    // Decides each activation request; by default a running application comes to the front
    // at once and the request succeeds.
    void setActivationHandler(std::function<bool(qint32 processID)> handler);
    QList<qint32> activationRequests() const { return activations_; }
    int titleReadCount() const;

private:
    struct Running {
        Application application;
        std::optional<QString> title;
    };

    bool available_ = true;
    mutable std::mutex mutex_;
    std::map<qint32, Running> running_;
    std::optional<qint32> front_;
    std::function<bool(qint32)> activationHandler_;
    QList<qint32> activations_;
    int titleReads_ = 0;
};

} // namespace vellomira
