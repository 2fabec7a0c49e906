#include "Host/Memory/MemoryApplications.h"

#include <algorithm>
#include <vector>

namespace vellomira {

struct MemoryApplications::Observers {
    struct Entry {
        MemoryObservation* owner;
        ActivationCallback onActivate;
        TerminationCallback onTerminate;
        WindowCallback onWindow;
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
MemoryApplications::observe(ActivationCallback onActivate, TerminationCallback onTerminate,
                            WindowCallback onWindow) {
    if (!observers_) {
        observers_ = std::make_shared<Observers>();
    }
    auto observation = std::make_unique<MemoryObservation>(observers_);
    observers_->entries.push_back(
        {observation.get(), std::move(onActivate), std::move(onTerminate), std::move(onWindow)});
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
            activeWindow_.reset();
        }
        std::erase_if(windows_,
                      [&](const OpenWindow& window) { return window.processID == processID; });
    }
    notify([&](const Observers::Entry& entry) {
        if (entry.onTerminate) {
            entry.onTerminate(*quitting);
        }
    });
}

void MemoryApplications::bringToFront(qint32 processID) {
    std::optional<Window> top;
    {
        std::lock_guard lock(mutex_);
        for (const OpenWindow& window : windows_) {
            if (window.processID == processID) {
                top = window.id;
            }
        }
    }
    makeActive(top, processID, true);
}

void MemoryApplications::focusWindow(Window window) {
    std::optional<qint32> processID;
    bool otherApplication = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const OpenWindow& open) { return open.id == window; });
        if (it == windows_.end()) {
            return;
        }
        processID = it->processID;
        otherApplication = front_ != processID;
        // Raised to the top of the stack.
        std::rotate(it, it + 1, windows_.end());
    }
    makeActive(window, *processID, otherApplication);
}

void MemoryApplications::makeActive(std::optional<Window> window, qint32 processID,
                                    bool announceApplication) {
    std::optional<Application> activated;
    bool windowChanged = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = running_.find(processID);
        if (it == running_.end()) {
            return;
        }
        front_ = processID;
        windowChanged = window && window != activeWindow_;
        activeWindow_ = window;
        activated = it->second.application;
    }
    notify([&](const Observers::Entry& entry) {
        if (announceApplication && entry.onActivate) {
            entry.onActivate(activated);
        }
    });
    notify([&](const Observers::Entry& entry) {
        if (windowChanged && entry.onWindow) {
            entry.onWindow(activated, *window);
        }
    });
}

Applications::Window MemoryApplications::openWindow(qint32 processID,
                                                    std::optional<WindowClass> windowClass) {
    std::lock_guard lock(mutex_);
    const Window id = nextWindow_++;
    windows_.push_back({id, processID, std::move(windowClass)});
    return id;
}

void MemoryApplications::closeWindow(Window window) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const OpenWindow& open) { return open.id == window; });
    if (activeWindow_ == window) {
        activeWindow_.reset();
    }
}

std::optional<Applications::Window> MemoryApplications::activeWindow() {
    std::lock_guard lock(mutex_);
    return available_ ? activeWindow_ : std::nullopt;
}

std::optional<qint32> MemoryApplications::windowProcess(Window window) {
    std::lock_guard lock(mutex_);
    for (const OpenWindow& open : windows_) {
        if (available_ && open.id == window) {
            return open.processID;
        }
    }
    return std::nullopt;
}

std::optional<Applications::WindowClass> MemoryApplications::windowClassOf(Window window) {
    std::optional<qint32> processID;
    {
        std::lock_guard lock(mutex_);
        for (const OpenWindow& open : windows_) {
            if (available_ && open.id == window) {
                if (open.windowClass) {
                    return open.windowClass;
                }
                processID = open.processID;
            }
        }
    }
    return processID ? windowClass(*processID) : std::nullopt;
}

bool MemoryApplications::activateWindow(Window window) {
    std::function<bool(qint32)> handler;
    std::optional<qint32> processID;
    {
        std::lock_guard lock(mutex_);
        windowActivations_.append(window);
        for (const OpenWindow& open : windows_) {
            if (open.id == window) {
                processID = open.processID;
            }
        }
        if (!available_ || !processID) {
            return false;
        }
        handler = activationHandler_;
    }
    if (handler) {
        return handler(*processID);
    }
    focusWindow(window);
    return true;
}

void MemoryApplications::clearFront() {
    std::lock_guard lock(mutex_);
    front_.reset();
    activeWindow_.reset();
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
