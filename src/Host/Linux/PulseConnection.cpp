#include "Host/Linux/PulseConnection.h"

#include "Host/Linux/RealtimeScheduling.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <algorithm>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <set>

namespace vellomira {

namespace {

bool isFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

// The connections whose threads run, for the process's exit. Never freed: static data are
// destroyed at exit, and this is read there.
struct RunningConnections {
    std::mutex mutex;
    std::set<PulseConnection*> running;
    bool exiting = false;
};
RunningConnections& runningConnections() {
    static auto* all = new RunningConnections;
    return *all;
}

// How long the exit waits for a thread to leave a callback.
constexpr auto callbackEnd = std::chrono::seconds(1);

} // namespace

void PulseConnection::holdAtExit() {
    // A process may exit while the loops run: Qt exits at once when the display goes, and at a
    // log-out the sound server goes with it. The exit then destroys the static data while a
    // loop's thread answers the lost server with them (the guard's undo list is made of
    // static text) and the program died of a segmentation fault. So each loop is held where
    // it stands out of its callbacks, before those data go: its lock is taken and never given
    // back, which stops its thread too at its next step, and every thread that waits for it.
    // With the list locked: a connection stopped meanwhile is not freed under the exit.
    RunningConnections& all = runningConnections();
    std::lock_guard lock(all.mutex);
    all.exiting = true;
    for (PulseConnection* connection : all.running) {
        const auto deadline = Clock::now() + callbackEnd;
        while (!connection->mutex_.try_lock() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

bool PulseConnection::isHeldAtExit() {
    RunningConnections& all = runningConnections();
    std::lock_guard lock(all.mutex);
    return all.exiting && all.running.contains(this);
}

PulseConnection::Lock::Lock(PulseConnection& connection) : connection_(connection) {
    connection_.mutex_.lock();
}

PulseConnection::Lock::~Lock() {
    connection_.mutex_.unlock();
}

PulseConnection::PulseConnection(double wakeInterval)
    : wakeInterval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(wakeInterval))) {}

std::unique_ptr<PulseConnection> PulseConnection::open(const char* name, const char* threadName,
                                                       double timeout, double wakeInterval,
                                                       bool realtime) {
    std::unique_ptr<PulseConnection> connection(new PulseConnection(wakeInterval));
    connection->realtime_ = realtime;
    connection->loop_ = pa_mainloop_new();
    if (connection->loop_ == nullptr) {
        return nullptr;
    }
    pa_mainloop_set_poll_func(connection->loop_, &PulseConnection::poll, connection.get());
    connection->context_ = pa_context_new(pa_mainloop_get_api(connection->loop_), name);
    if (connection->context_ == nullptr) {
        return nullptr;
    }
    pa_context_set_state_callback(connection->context_, &PulseConnection::stateChanged,
                                  connection.get());
    // A user's desktop starts its own server; starting one for the program would be wrong.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return nullptr;
    }
    {
        RunningConnections& all = runningConnections();
        std::lock_guard lock(all.mutex);
        if (all.exiting) {
            return nullptr;
        }
        all.running.insert(connection.get());
    }
    // Registered after the static data of this code exist, it runs before they are destroyed.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&PulseConnection::holdAtExit); });
    connection->thread_ = std::thread([raw = connection.get()] { raw->run(); });
    pthread_setname_np(connection->thread_.native_handle(), threadName);

    // A server that accepts the socket but never answers must not hang the program's start.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeout));
    std::unique_lock lock(connection->mutex_);
    connection->signalled_.wait_until(
        lock, deadline, [&] { return isFinal(pa_context_get_state(connection->context_)); });
    if (pa_context_get_state(connection->context_) != PA_CONTEXT_READY) {
        return nullptr;
    }
    connection->wasReady_ = true;
    return connection;
}

PulseConnection::~PulseConnection() {
    if (isHeldAtExit()) {
        // Its thread, and any that waits for the server through it, stay where they are until
        // the process ends: what they use is left to them.
        thread_.detach();
        static_cast<void>(sync_.release());
        return;
    }
    if (loop_ == nullptr) {
        return;
    }
    stop();
    if (context_ != nullptr) {
        pa_context_unref(context_);
    }
    pa_mainloop_free(loop_);
}

void PulseConnection::stop() {
    if (loop_ == nullptr || stopped_ || isHeldAtExit()) {
        return;
    }
    stopped_ = true;
    {
        std::lock_guard lock(mutex_);
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        pa_mainloop_quit(loop_, 0);
    }
    // No callback runs after this.
    if (thread_.joinable()) {
        thread_.join();
    }
    RunningConnections& all = runningConnections();
    std::lock_guard lock(all.mutex);
    all.running.erase(this);
}

void PulseConnection::run() {
    if (realtime_) {
        // Late audio is a gap the user hears: on a busy machine the thread must run when its
        // blocks are due, not after whatever else waits for a processor.
        realtimeGrant_ = static_cast<int>(RealtimeScheduling::raiseCurrentThread());
    }
    std::lock_guard lock(mutex_);
    while (pa_mainloop_iterate(loop_, 1, nullptr) >= 0) {
    }
}

int PulseConnection::poll(pollfd* fds, unsigned long count, int timeout, void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    // A zero timeout only looks for more of what is ready now, between two steps of the same
    // wake-up; only a wait that may sleep is paced, and only once nothing is ready: the socket
    // gives one piece of a message per step, and what the server sent by the wake-up is read
    // within it.
    if (timeout != 0 && self->wakeInterval_ > Clock::duration::zero()) {
        self->mutex_.unlock();
        const int ready = ::poll(fds, count, 0);
        self->mutex_.lock();
        if (ready != 0) {
            return ready;
        }
        const auto earliest = self->lastWake_ + self->wakeInterval_;
        const auto before = Clock::now();
        if (before < earliest) {
            // The lock is lent meanwhile, as in the wait below.
            std::unique_lock lock(self->mutex_, std::adopt_lock);
            self->hurried_.wait_until(lock, earliest,
                                      [self] { return self->waiting_ > 0 || self->hurry_; });
            lock.release();
            if (timeout > 0) {
                const auto slept =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
                timeout = std::max(0, timeout - static_cast<int>(slept.count()));
            }
        }
    }
    self->hurry_ = false;
    self->mutex_.unlock();
    const int result = ::poll(fds, count, timeout);
    if (timeout != 0) {
        self->lastWake_ = Clock::now();
    }
    self->mutex_.lock();
    return result;
}

void PulseConnection::stateChanged(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (self->wasReady_ && !PA_CONTEXT_IS_GOOD(state)) {
        self->wasReady_ = false;
        if (self->lost_) {
            self->lost_();
        }
    }
    self->signal();
}

void PulseConnection::waitForSignal() {
    // The caller holds the lock through a Lock; the wait lends it to the loop's thread.
    std::unique_lock lock(mutex_, std::adopt_lock);
    ++waiting_;
    hurried_.notify_all();
    signalled_.wait(lock);
    --waiting_;
    lock.release();
}

bool PulseConnection::wait(pa_operation* operation) {
    if (operation == nullptr) {
        return false;
    }
    pa_operation_set_state_callback(
        operation,
        [](pa_operation*, void* userdata) { static_cast<PulseConnection*>(userdata)->signal(); },
        this);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        waitForSignal();
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

bool PulseConnection::waitFor(const std::function<bool()>& done) {
    while (!done()) {
        if (!isReady()) {
            return false;
        }
        waitForSignal();
    }
    return true;
}

void PulseConnection::signal() {
    signalled_.notify_all();
}

void PulseConnection::hurry() {
    hurry_ = true;
    hurried_.notify_all();
}

bool PulseConnection::isReady() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

int PulseConnection::lastError() const {
    return context_ != nullptr ? pa_context_errno(context_) : PA_ERR_CONNECTIONTERMINATED;
}

} // namespace vellomira
