#include "Host/Memory/MemoryApplications.h"

namespace vellomira {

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

void MemoryApplications::launch(const Application& application, std::optional<QString> title) {
    std::lock_guard lock(mutex_);
    running_[application.processID] = Running{application, std::move(title)};
}

void MemoryApplications::quit(qint32 processID) {
    std::lock_guard lock(mutex_);
    running_.erase(processID);
    if (front_ == processID) {
        front_.reset();
    }
}

void MemoryApplications::bringToFront(qint32 processID) {
    std::lock_guard lock(mutex_);
    if (running_.contains(processID)) {
        front_ = processID;
    }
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

void MemoryApplications::setActivationHandler(std::function<bool(qint32)> handler) {
    std::lock_guard lock(mutex_);
    activationHandler_ = std::move(handler);
}

int MemoryApplications::titleReadCount() const {
    std::lock_guard lock(mutex_);
    return titleReads_;
}

} // namespace vellomira
