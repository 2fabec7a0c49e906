#pragma once

#include <functional>
#include <memory>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace vellomira {

// One client connection to the sound server (PulseAudio, or PipeWire's Pulse server), driven by
// a thread of its own: libpulse's threaded main loop. Callbacks of the connection run on that
// thread with the loop locked; every other thread locks it (Lock) before it touches the context
// or anything the callbacks touch.
class PulseConnection {
public:
    // Holds the loop's lock. Never on the loop's own thread: its callbacks already hold it.
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Called on the loop's thread when an established connection is lost.
    using LostHandler = std::function<void()>;

    // Connects as the client `name` to the server libpulse finds (PULSE_SERVER, else the
    // runtime directory), on a thread named `threadName`; never starts a server. Null when none
    // answered within `timeout` seconds.
    static std::unique_ptr<PulseConnection> open(const char* name, const char* threadName,
                                                 double timeout);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return context_; }
    pa_threaded_mainloop* loop() const { return loop_; }

    // Set once, before the connection is used by anybody else.
    void onLost(LostHandler handler) { lost_ = std::move(handler); }

    // With the lock held and off the loop's thread: waits until `operation` has finished and
    // releases it. False when it was cancelled (the connection went away).
    bool wait(pa_operation* operation);
    // With the lock held and off the loop's thread: waits until `done` holds; the callbacks
    // that change what it reads call signal(). False when the connection went away first.
    bool waitFor(const std::function<bool()>& done);
    // Wakes the waiters; from callbacks on the loop's thread.
    void signal();

    bool isReady() const;
    // The libpulse error code of the last failed request.
    int lastError() const;

private:
    PulseConnection() = default;
    static void stateChanged(pa_context* context, void* userdata);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    LostHandler lost_;
};

} // namespace vellomira
