#include "Host/Linux/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop-api.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace vellomira {

namespace {

bool isFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

void wake(pa_operation*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

} // namespace

PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) {
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(loop_);
}

std::unique_ptr<PulseConnection> PulseConnection::open(const char* name, const char* threadName,
                                                       double timeout) {
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (connection->loop_ == nullptr) {
        return nullptr;
    }
    pa_threaded_mainloop_set_name(connection->loop_, threadName);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection->loop_);
    connection->context_ = pa_context_new(api, name);
    if (connection->context_ == nullptr) {
        return nullptr;
    }
    pa_context_set_state_callback(connection->context_, &PulseConnection::stateChanged,
                                  connection.get());
    // A user's desktop starts its own server; starting one for the program would be wrong.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(connection->loop_) < 0) {
        return nullptr;
    }

    // A server that accepts the socket but never answers must not hang the program's start.
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{connection->loop_};
    Lock lock(*connection);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(timeout * PA_USEC_PER_SEC));
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* d = static_cast<Deadline*>(userdata);
            d->passed = true;
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        &deadline);
    while (!isFinal(pa_context_get_state(connection->context_)) && !deadline.passed) {
        pa_threaded_mainloop_wait(connection->loop_);
    }
    api->time_free(timer);
    if (pa_context_get_state(connection->context_) != PA_CONTEXT_READY) {
        return nullptr;
    }
    connection->wasReady_ = true;
    return connection;
}

PulseConnection::~PulseConnection() {
    if (loop_ == nullptr) {
        return;
    }
    if (context_ != nullptr) {
        {
            Lock lock(*this);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
    }
    // Joins the loop's thread; no callback runs after this.
    pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) {
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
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
    pa_threaded_mainloop_signal(self->loop_, 0);
}

bool PulseConnection::wait(pa_operation* operation) {
    if (operation == nullptr) {
        return false;
    }
    pa_operation_set_state_callback(operation, &wake, loop_);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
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
        pa_threaded_mainloop_wait(loop_);
    }
    return true;
}

void PulseConnection::signal() {
    pa_threaded_mainloop_signal(loop_, 0);
}

bool PulseConnection::isReady() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

int PulseConnection::lastError() const {
    return context_ != nullptr ? pa_context_errno(context_) : PA_ERR_CONNECTIONTERMINATED;
}

} // namespace vellomira
