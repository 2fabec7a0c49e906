#include "Host/Memory/MemoryApplications.h"

#include <algorithm>
#include <vector>

namespace vellomira {

struct MemoryApplications::Observers {
    struct Entry {
        MemoryObservation* owner;
        ActivationCallback onActivate;
        TerminationCallback onTerminate;
    };
    std::vector<Entry> entries;
};

class MemoryApplications::MemoryObservation final : public Applications::Observation {
public:
    explicit MemoryObservation(std::shared_ptr<Observers> observers)
        : observers_(std::move(observers)) {}
    ~MemoryObservation() override {
        std::erase_if(observers_->entries,
                      [this](const auto& entry) { return entry.owner == this; });
    }

private:
    std::shared_ptr<Observers> observers_;
};

std::unique_ptr<Applications::Observation>
MemoryApplications::observe(ActivationCallback onActivate, TerminationCallback onTerminate) {
    if (!observers_) {
        observers_ = std::make_shared<Observers>();
    }
    auto observation = std::make_unique<MemoryObservation>(observers_);
    observers_->entries.push_back(
        {observation.get(), std::move(onActivate), std::move(onTerminate)});
    return observation;
}

template <typename Call>
void MemoryApplications::notify(Call call) {
    if (!observers_) {
        return;
    }
    // Over a copy, each checked again: a callback may stop its own observation or another.
    const auto entries = observers_->entries;
    for (const auto& entry : entries) {
        const auto& current = observers_->entries;
        if (std::any_of(current.begin(), current.end(),
                        [&](const auto& live) { return live.owner == entry.owner; })) {
            call(entry);
        }
    }
}

int MemoryApplications::observationCount() const {
    return observers_ ? static_cast<int>(observers_->entries.size()) : 0;
}

std::optional<Applications::Application> MemoryApplications::frontmost() {
    std::lock_guard lock(mutex_);
    if (!available_ || !front_) {
        return std::nullopt;
    }
    const auto it = running_.find(*front_);
    if (it == running_.end()) {
        return std::nullopt;
    }
    return it->second.application;
}

std::vector<Applications::Application> MemoryApplications::runningApplications() {
    std::lock_guard lock(mutex_);
    ++runningReads_;
    std::vector<Application> result;
    if (available_) {
        for (const auto& [processID, running] : running_) {
            result.push_back(running.application);
        }
    }
    return result;
}

bool MemoryApplications::activate(qint32 processID) {
    std::function<bool(qint32)> handler;
    {
        std::lock_guard lock(mutex_);
        activations_.append(processID);
        if (!available_ || !running_.contains(processID)) {
            return false;
        }
        handler = activationHandler_;
    }
    if (handler) {
        return handler(processID);
    }
    bringToFront(processID);
    return true;
}

bool MemoryApplications::isTerminated(qint32 processID) const {
    std::lock_guard lock(mutex_);
    return !running_.contains(processID);
}

std::optional<QString> MemoryApplications::focusedWindowTitle(qint32 processID) {
    std::lock_guard lock(mutex_);
    ++titleReads_;
    const auto it = running_.find(processID);
    if (!available_ || it == running_.end() || !it->second.title || it->second.title->isEmpty()) {
        return std::nullopt;
    }
    return it->second.title;
}

std::optional<Applications::WindowClass> MemoryApplications::windowClass(qint32 processID) {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(processID);
    if (!available_ || it == running_.end()) {
        return std::nullopt;
    }
    return it->second.windowClass;
}

void MemoryApplications::launch(const Application& application, std::optional<QString> title) {
    std::lock_guard lock(mutex_);
    running_[application.processID] = Running{application, std::move(title), std::nullopt};
}

void MemoryApplications::quit(qint32 processID) {
    std::optional<Application> quitting;
    {
        std::lock_guard lock(mutex_);
        const auto it = running_.find(processID);
        if (it == running_.end()) {
            return;
        }
        quitting = it->second.application;
        running_.erase(it);
        if (front_ == processID) {
            front_.reset();
        }
    }
    notify([&](const Observers::Entry& entry) {
        if (entry.onTerminate) {
            entry.onTerminate(*quitting);
        }
    });
}

void MemoryApplications::bringToFront(qint32 processID) {
    std::optional<Application> activated;
    {
        std::lock_guard lock(mutex_);
        const auto it = running_.find(processID);
        if (it == running_.end()) {
            return;
        }
        front_ = processID;
        activated = it->second.application;
    }
    notify([&](const Observers::Entry& entry) {
        if (entry.onActivate) {
            entry.onActivate(activated);
        }
    });
}

void MemoryApplications::clearFront() {
    std::lock_guard lock(mutex_);
    front_.reset();
}

void MemoryApplications::setWindowTitle(qint32 processID, std::optional<QString> title) {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(processID);
    if (it != running_.end()) {
        it->second.title = std::move(title);
    }
}

void MemoryApplications::setWindowClass(qint32 processID, std::optional<WindowClass> windowClass) {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(processID);
    if (it != running_.end()) {
        it->second.windowClass = std::move(windowClass);
    }
}

void MemoryApplications::setActivationHandler(std::function<bool(qint32)> handler) {
    std::lock_guard lock(mutex_);
    activationHandler_ = std::move(handler);
}

int MemoryApplications::titleReadCount() const {
    std::lock_guard lock(mutex_);
    return titleReads_;
}

int MemoryApplications::runningReadCount() const {
    std::lock_guard lock(mutex_);
    return runningReads_;
}

} // namespace vellomira
