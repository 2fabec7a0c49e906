#include "Host/Memory/MemoryWindowFocusSource.h"

#include "Host/Memory/ManualClock.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

namespace {

// Element values: a window's number, a control inside it, or an application's process.
constexpr quint64 controlTag = quint64{1} << 40;
constexpr quint64 applicationTag = quint64{2} << 40;
constexpr quint64 tagMask = quint64{0xff} << 40;

quint64 windowOf(const WindowFocusElement& element) {
    return element.value & ~tagMask;
}

bool usable(float timeout) {
    return std::isfinite(timeout) && timeout > 0.0f;
}

} // namespace

bool MemoryWindowFocusSource::call(const char* name, std::unique_lock<std::mutex>& lock,
                                   bool isAttributeRead) {
    ++calls_;
    const double cost = callCost_;
    const std::function<void(const char*)> hook = onCall_;
    lock.unlock();
    if (clock_ != nullptr && cost > 0.0) {
        clock_->advance(cost);
    }
    if (hook) {
        hook(name);
    }
    lock.lock();
    return !(isAttributeRead && failingReads_);
}

const MemoryWindowFocusSource::OpenWindow* MemoryWindowFocusSource::find(quint64 id) const {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const OpenWindow& open) { return open.id == id; });
    return it != windows_.end() ? &*it : nullptr;
}

bool MemoryWindowFocusSource::contains(const Window& window, InputLocation point) {
    return point.x >= window.x && point.x <= window.x + window.width && point.y >= window.y &&
           point.y <= window.y + window.height;
}

void MemoryWindowFocusSource::settleFocus() {
    if (wanted_ && looksUntilFocus_ > 0 && --looksUntilFocus_ == 0) {
        active_ = std::exchange(wanted_, std::nullopt);
    }
}

bool MemoryWindowFocusSource::isTrusted() {
    std::unique_lock lock(mutex_);
    call("isTrusted", lock, false);
    return trusted_;
}

std::optional<WindowFocusElement> MemoryWindowFocusSource::hitTest(InputLocation point,
                                                                   float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("hitTest", lock) || !usable(timeout)) {
        return std::nullopt;
    }
    for (const OpenWindow& open : windows_) {
        if (!open.window.minimized && contains(open.window, point)) {
            return WindowFocusElement{open.window.hitsControl ? open.id | controlTag : open.id};
        }
    }
    return std::nullopt;
}

std::optional<WindowFocusElement>
MemoryWindowFocusSource::relation(WindowFocusRelation relation, const WindowFocusElement& element,
                                  float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("relation", lock) || !usable(timeout)) {
        return std::nullopt;
    }
    if (relation == WindowFocusRelation::focusedWindow) {
        if ((element.value & tagMask) != applicationTag) {
            return std::nullopt;
        }
        settleFocus();
        const auto processID = static_cast<qint32>(element.value & 0xffffffff);
        const auto it = running_.find(processID);
        if (it == running_.end()) {
            return std::nullopt;
        }
        if (it->second.focused && find(*it->second.focused) != nullptr) {
            return WindowFocusElement{*it->second.focused};
        }
        for (const OpenWindow& open : windows_) {
            if (open.window.processID == processID && !open.window.minimized) {
                return WindowFocusElement{open.id};
            }
        }
        return std::nullopt;
    }
    const OpenWindow* open = find(windowOf(element));
    if (open == nullptr || (element.value & tagMask) == applicationTag) {
        return std::nullopt;
    }
    // A control of an odd toolkit names another window as its "window" than as its top level.
    if (relation == WindowFocusRelation::window && !open->window.relationsAgree &&
        (element.value & tagMask) == controlTag) {
        return WindowFocusElement{open->id + 1000000};
    }
    return WindowFocusElement{open->id};
}

std::optional<WindowFocusRole> MemoryWindowFocusSource::role(const WindowFocusElement& element,
                                                             float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("role", lock) || !usable(timeout)) {
        return std::nullopt;
    }
    if ((element.value & tagMask) == applicationTag) {
        return WindowFocusRole::other;
    }
    const OpenWindow* open = find(windowOf(element));
    if (open == nullptr) {
        return std::nullopt;
    }
    return (element.value & tagMask) == controlTag ? WindowFocusRole::other : open->window.role;
}

std::optional<bool> MemoryWindowFocusSource::isStandardWindow(const WindowFocusElement& element,
                                                              float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("isStandardWindow", lock) || !usable(timeout)) {
        return std::nullopt;
    }
    const OpenWindow* open = find(windowOf(element));
    if (open == nullptr || (element.value & tagMask) != 0) {
        return std::nullopt;
    }
    return open->window.standard;
}

std::optional<bool> MemoryWindowFocusSource::flag(WindowFocusFlag flag,
                                                  const WindowFocusElement& element,
                                                  float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("flag", lock) || !usable(timeout)) {
        return std::nullopt;
    }
    const OpenWindow* open = find(windowOf(element));
    if (open == nullptr || (element.value & tagMask) != 0) {
        return std::nullopt;
    }
    return flag == WindowFocusFlag::minimized ? open->window.minimized : open->window.modal;
}

std::optional<qint32> MemoryWindowFocusSource::processID(const WindowFocusElement& element) {
    std::unique_lock lock(mutex_);
    call("processID", lock, false);
    if ((element.value & tagMask) == applicationTag) {
        return static_cast<qint32>(element.value & 0xffffffff);
    }
    const OpenWindow* open = find(windowOf(element));
    if (open == nullptr) {
        return std::nullopt;
    }
    return open->window.processID;
}

std::optional<WindowFocusProcess> MemoryWindowFocusSource::process(qint32 processID) {
    std::unique_lock lock(mutex_);
    call("process", lock, false);
    settleFocus();
    const auto it = running_.find(processID);
    if (it == running_.end()) {
        return std::nullopt;
    }
    const OpenWindow* active = active_ ? find(*active_) : nullptr;
    WindowFocusProcess result;
    result.isRegular = it->second.regular;
    result.isTerminated = false;
    result.isActive = active != nullptr && active->window.processID == processID;
    result.instance = it->second.instance;
    return result;
}

std::optional<quint64> MemoryWindowFocusSource::runningInstance(qint32 processID) {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(processID);
    if (it == running_.end()) {
        return std::nullopt;
    }
    return it->second.instance;
}

std::optional<WindowFocusElement> MemoryWindowFocusSource::application(qint32 processID) {
    std::unique_lock lock(mutex_);
    call("application", lock, false);
    if (processID < 1) {
        return std::nullopt;
    }
    return WindowFocusElement{applicationTag | static_cast<quint32>(processID)};
}

std::optional<std::vector<WindowListEntry>> MemoryWindowFocusSource::windowList() {
    std::unique_lock lock(mutex_);
    call("windowList", lock, false);
    if (listMissing_) {
        return std::nullopt;
    }
    std::vector<WindowListEntry> list;
    for (const OpenWindow& open : windows_) {
        if (open.window.minimized) {
            continue;
        }
        WindowListEntry entry;
        entry.layer = open.window.layer;
        entry.alpha = open.window.alpha;
        entry.x = open.window.x;
        entry.y = open.window.y;
        entry.width = open.window.width;
        entry.height = open.window.height;
        entry.ownerProcessID = open.window.processID;
        list.push_back(entry);
    }
    return list;
}

bool MemoryWindowFocusSource::raise(const WindowFocusElement& window, float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("raise", lock, false) || !usable(timeout)) {
        return false;
    }
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const OpenWindow& open) { return open.id == window.value; });
    if (it == windows_.end()) {
        return false;
    }
    raised_.append(window);
    std::rotate(windows_.begin(), it, it + 1);
    return true;
}

bool MemoryWindowFocusSource::makeMain(const WindowFocusElement& window, float timeout) {
    std::unique_lock lock(mutex_);
    if (!call("makeMain", lock, false) || !usable(timeout)) {
        return false;
    }
    const OpenWindow* open = find(window.value);
    if (open == nullptr) {
        return false;
    }
    madeMain_.append(window);
    const auto it = running_.find(open->window.processID);
    if (it != running_.end()) {
        it->second.focused = open->id;
    }
    return true;
}

bool MemoryWindowFocusSource::activate(qint32 processID) {
    std::unique_lock lock(mutex_);
    call("activate", lock, false);
    activations_.append(processID);
    const auto it = running_.find(processID);
    if (it == running_.end()) {
        return false;
    }
    std::optional<quint64> target = it->second.focused;
    if (!target) {
        for (const OpenWindow& open : windows_) {
            if (open.window.processID == processID) {
                target = open.id;
                break;
            }
        }
    }
    if (!target) {
        return true;
    }
    switch (answer_) {
    case FocusAnswer::immediate:
        active_ = target;
        break;
    case FocusAnswer::afterLooks:
        wanted_ = target;
        looksUntilFocus_ = std::max(answerLooks_, 1);
        break;
    case FocusAnswer::never:
        break;
    }
    return true;
}

void MemoryWindowFocusSource::launch(qint32 processID, bool regular) {
    std::lock_guard lock(mutex_);
    running_[processID] = Running{regular, nextInstance_++, std::nullopt};
}

void MemoryWindowFocusSource::quit(qint32 processID) {
    std::lock_guard lock(mutex_);
    running_.erase(processID);
    std::erase_if(windows_,
                  [&](const OpenWindow& open) { return open.window.processID == processID; });
    if (active_ && find(*active_) == nullptr) {
        active_.reset();
    }
}

WindowFocusElement MemoryWindowFocusSource::open(const Window& window) {
    std::lock_guard lock(mutex_);
    const quint64 id = nextID_++;
    // GCC 12 takes the vector's own reallocation for a possible null dereference.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
    windows_.insert(windows_.begin(), OpenWindow{id, window});
#pragma GCC diagnostic pop
    return WindowFocusElement{id};
}

void MemoryWindowFocusSource::close(const WindowFocusElement& window) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const OpenWindow& open) { return open.id == window.value; });
    if (active_ == window.value) {
        active_.reset();
    }
}

void MemoryWindowFocusSource::update(const WindowFocusElement& window, const Window& attributes) {
    std::lock_guard lock(mutex_);
    for (OpenWindow& open : windows_) {
        if (open.id == window.value) {
            open.window = attributes;
        }
    }
}

void MemoryWindowFocusSource::activateWindow(const WindowFocusElement& window) {
    std::lock_guard lock(mutex_);
    const OpenWindow* open = find(window.value);
    if (open == nullptr) {
        return;
    }
    active_ = open->id;
    const auto it = running_.find(open->window.processID);
    if (it != running_.end()) {
        it->second.focused = open->id;
    }
}

std::optional<WindowFocusElement> MemoryWindowFocusSource::activeWindow() const {
    std::lock_guard lock(mutex_);
    if (!active_) {
        return std::nullopt;
    }
    return WindowFocusElement{*active_};
}

void MemoryWindowFocusSource::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void MemoryWindowFocusSource::setFocusAnswer(FocusAnswer answer, int looks) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
    answerLooks_ = looks;
}

void MemoryWindowFocusSource::setCallCost(double seconds) {
    std::lock_guard lock(mutex_);
    callCost_ = seconds;
}

void MemoryWindowFocusSource::setFailingReads(bool failing) {
    std::lock_guard lock(mutex_);
    failingReads_ = failing;
}

void MemoryWindowFocusSource::setWindowListMissing(bool missing) {
    std::lock_guard lock(mutex_);
    listMissing_ = missing;
}

void MemoryWindowFocusSource::setOnCall(std::function<void(const char*)> onCall) {
    std::lock_guard lock(mutex_);
    onCall_ = std::move(onCall);
}

QList<WindowFocusElement> MemoryWindowFocusSource::raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

QList<WindowFocusElement> MemoryWindowFocusSource::madeMain() const {
    std::lock_guard lock(mutex_);
    return madeMain_;
}

QList<qint32> MemoryWindowFocusSource::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

int MemoryWindowFocusSource::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace vellomira
