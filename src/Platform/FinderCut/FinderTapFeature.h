#pragma once

#include "Core/EventTapRestartGate.h"
#include "Core/FeatureAvailability.h"
#include "Core/VellomiraFeature.h"
#include "Host/Applications.h"
#include "Host/EventTaps.h"
#include "Platform/FinderCut/FinderHosts.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class FinderContextMonitor;
class WorkQueue;

// What the two file-manager utilities share: an active event tap on keys and clicks that
// decides from cached readings, a context monitor that says when to read the file manager
// again, a serial queue for that reading, the current run, and what happens when the system
// switches the tap off or the accessibility permission goes. Main thread only.
class FinderTapFeature : public VellomiraFeature, public FeatureAvailability {
public:
    using FailureHandler = std::function<void(const QUuid& runID)>;

    ~FinderTapFeature() override;
    FinderTapFeature(const FinderTapFeature&) = delete;
    FinderTapFeature& operator=(const FinderTapFeature&) = delete;

    bool isRunning() const final { return isRunning_; }
    // Without the file manager: `unavailableText`. Read once, then constant.
    std::optional<QString> unavailableReason() const final;

protected:
    FinderTapFeature(FinderHosts hosts, FailureHandler onFailure, QString queueLabel,
                     std::uint64_t tapMask, QString unavailableText);

    // Makes the queue at the first run, the tap and the run, and starts the monitor, whose
    // first look at the front refreshes at once or leaves. False when no tap can be made.
    bool beginRun(const QUuid& runID);
    // Ends the run: the monitor stops and the tap goes. Safe in any state.
    void endRun();

    // The steps every refresh begins with: nothing unless running; a lost permission stops
    // the run and reports it; a tap found off is recovered as after a time-out; with another
    // application in front the monitor leaves. Otherwise the file manager's process, now
    // watched by the monitor.
    std::optional<Applications::Application> beginRefresh();

    // Whether the application is the file manager.
    static bool isFinder(const std::optional<Applications::Application>& application);
    // Whether a key goes to the file manager: it is in front and the key is addressed to it.
    bool keyTargetsFinder(const InputEvent& event) const;

    const FinderHosts& hosts() const { return hosts_; }
    const std::optional<QUuid>& runID() const { return runID_; }
    WorkQueue& queue() { return *queue_; }
    FinderContextMonitor& monitor();
    // Held weakly by everything that may call back later.
    std::weak_ptr<int> lifetime() const { return alive_; }

    // Called for every event but the tap-disabled notices; true lets it pass.
    virtual bool handle(const InputEvent& event) = 0;
    virtual void refresh() = 0;
    // The file manager left the front, or quit.
    virtual void finderLeft() = 0;
    virtual void finderQuit() = 0;
    // Begins the same run again after the system switched the tap off; false when it cannot.
    virtual bool restart(const QUuid& runID) = 0;

private:
    bool tapEvent(const InputEvent& event);
    void recoverTap(bool afterTimeout);
    void reportFailure(const QUuid& runID);

    const FinderHosts hosts_;
    const FailureHandler onFailure_;
    const QString queueLabel_;
    const std::uint64_t tapMask_;
    const QString unavailableText_;
    mutable std::optional<std::optional<QString>> unavailableReason_;

    bool isRunning_ = false;
    std::optional<QUuid> runID_;
    std::unique_ptr<WorkQueue> queue_;
    std::unique_ptr<EventTaps::Tap> tap_;
    std::unique_ptr<FinderContextMonitor> monitor_;
    EventTapRestartGate tapRestart_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
