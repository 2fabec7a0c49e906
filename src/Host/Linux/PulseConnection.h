#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pollfd;

namespace vellomira {

// One client connection to the sound server (PulseAudio, or PipeWire's Pulse server), driven by
// a thread of its own running libpulse's main loop. Callbacks of the connection run on that
// thread with the connection's lock held; every other thread locks it (Lock) before it touches
// the context or anything the callbacks touch. The thread lets the lock go only while it waits.
//
// A paced connection wakes at most once per `wakeInterval`: whatever arrived in between (audio
// blocks, the server's requests for more playback, other threads' requests) is handled in one
// go. Each wake-up of a sleeping thread costs far more processor time than the little audio
// work it does, so a tap's streams run on a paced connection; the program's own requests run on
// an unpaced one, which answers at once. While another thread waits for an answer the paced
// connection answers at once as well: a request sent during the pause went out only at the next
// wake-up and its answer came at the one after, up to two intervals later, and a tap silenced
// before its application's stream moves away left the device silent for that long.
class PulseConnection {
public:
    // Holds the connection's lock. Never on the loop's own thread: its callbacks already hold it.
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseConnection& connection_;
    };

    // Called on the loop's thread when an established connection is lost.
    using LostHandler = std::function<void()>;

    // Connects as the client `name` to the server libpulse finds (PULSE_SERVER, else the
    // runtime directory), on a thread named `threadName`; never starts a server. Null when none
    // answered within `timeout` seconds. A `wakeInterval` of zero is unpaced. A `realtime`
    // connection's thread asks for real-time scheduling (RealtimeScheduling) before it runs.
    static std::unique_ptr<PulseConnection> open(const char* name, const char* threadName,
                                                 double timeout, double wakeInterval = 0,
                                                 bool realtime = false);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Disconnects and ends the loop's thread; no callback runs once it returns. What the
    // connection holds stays readable until it is destroyed, so that callbacks still running
    // while it stops find it whole. Destroying it stops it first. Never on the loop's thread.
    void stop();

    pa_context* context() const { return context_; }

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
    // With the lock held and off the loop's thread: what was just asked goes out now, not at
    // the next wake-up of a paced connection, for a request nobody waits for whose delay is
    // heard.
    void hurry();

    bool isReady() const;
    // What the thread of a realtime connection was granted (RealtimeScheduling::Grant); -1
    // until it asked, and for other connections.
    int realtimeGrant() const { return realtimeGrant_.load(); }
    // The libpulse error code of the last failed request.
    int lastError() const;

private:
    using Clock = std::chrono::steady_clock;

    explicit PulseConnection(double wakeInterval);
    static void stateChanged(pa_context* context, void* userdata);
    static int poll(pollfd* fds, unsigned long count, int timeout, void* userdata);
    // Lock held.
    void waitForSignal();
    void run();
    // At the process's exit, before its static data go: see the definition.
    static void holdAtExit();
    // Whether the process is ending and this connection's thread is held, to be left alone.
    bool isHeldAtExit();

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    LostHandler lost_;
    // On the heap: a connection held at the process's exit leaves them to the threads that
    // wait on them.
    struct Sync {
        std::mutex mutex;
        std::condition_variable signalled;
        // Cuts the pause of a paced connection short.
        std::condition_variable hurried;
    };
    std::unique_ptr<Sync> sync_ = std::make_unique<Sync>();
    std::mutex& mutex_ = sync_->mutex;
    std::condition_variable& signalled_ = sync_->signalled;
    std::condition_variable& hurried_ = sync_->hurried;
    // Under the lock: the threads waiting for an answer (waitForSignal()), and a request to
    // send at once (hurry()).
    int waiting_ = 0;
    bool hurry_ = false;
    std::thread thread_;
    bool stopped_ = false;
    const Clock::duration wakeInterval_;
    bool realtime_ = false;
    std::atomic<int> realtimeGrant_{-1};
    // Loop's thread only: when its last wait ended.
    Clock::time_point lastWake_;
};

} // namespace vellomira
