#include "Host/Linux/PulseGuard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vellomira {

namespace {

using GuardClock = std::chrono::steady_clock;

// How long the program's end waits for its guard: one that does not read or leave by then
// (stopped, or stuck connecting to a server that does not answer) is not waited for.
constexpr auto guardPatience = std::chrono::milliseconds(1500);

int millisecondsUntil(GuardClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - GuardClock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Whether `pid` is gone and reaped; waits until `deadline` at most.
bool reapBy(pid_t pid, GuardClock::time_point deadline) {
    // A descriptor that becomes readable when the process ends; without one, a short nap.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    while (true) {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            if (handle >= 0) {
                close(handle);
            }
            return true;
        }
        const int wait = millisecondsUntil(deadline);
        if (wait == 0) {
            break;
        }
        if (handle >= 0) {
            pollfd exit{handle, POLLIN, 0};
            poll(&exit, 1, wait);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
        }
    }
    if (handle >= 0) {
        close(handle);
    }
    return false;
}

} // namespace

PulseGuard::PulseGuard(QString program) : program_(std::move(program)) {}

PulseGuard::~PulseGuard() {
    std::lock_guard lock(mutex_);
    reapStrays();
    if (pid_ == 0) {
        return;
    }
    const GuardClock::time_point deadline = GuardClock::now() + guardPatience;
    // Nothing is left to undo: the list it acts on once its line closes is an empty one.
    queue("commit\n");
    bool told = false;
    while (true) {
        const std::optional<bool> delivered = flush();
        if (!delivered) {
            break;
        }
        if (*delivered) {
            told = true;
            break;
        }
        pollfd writable{socket_, POLLOUT, 0};
        if (poll(&writable, 1, millisecondsUntil(deadline)) == 0) {
            break;
        }
    }
    close(socket_);
    socket_ = -1;
    if (reapBy(pid_, deadline)) {
        pid_ = 0;
        return;
    }
    // Stopped, or not reading. Told that nothing is left, it leaves by itself once it runs
    // again. Untold, it would put back what this program has put back already, long after:
    // it goes now.
    if (!told) {
        kill(pid_, SIGKILL);
        reapBy(pid_, GuardClock::now() + std::chrono::milliseconds(200));
    }
    pid_ = 0;
}

pid_t PulseGuard::process() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

void PulseGuard::update(const QByteArray& lines) {
    std::lock_guard lock(mutex_);
    if (program_.isEmpty()) {
        return;
    }
    reapStrays();
    if (lines != last_) {
        last_ = lines;
        if (pid_ != 0) {
            queue(lines + "commit\n");
        } else if (!lines.isEmpty() && spawn()) {
            queue(lines + "commit\n");
        }
    }
    if (pid_ != 0 && !flush().has_value()) {
        // It died: a new one learns the whole list.
        forget();
        if (!last_.isEmpty() && spawn()) {
            queue(last_ + "commit\n");
            flush();
        }
    }
}

void PulseGuard::queue(const QByteArray& message) {
    // A list it has begun to take must reach it whole; one it has not is replaced.
    if (sending_.isEmpty() || !begun_) {
        sending_ = message;
        begun_ = false;
        next_.reset();
    } else {
        next_ = message;
    }
}

std::optional<bool> PulseGuard::flush() {
    while (!sending_.isEmpty()) {
        // Never waits: a guard that does not read (stopped, or still connecting to a busy
        // server) must not hold up the sound server's thread, which calls this with the host's
        // lock held. What does not fit now goes on the next call. No SIGPIPE when the guard is
        // gone: that is only a guard to start again.
        const ssize_t count = ::send(socket_, sending_.constData(), std::size_t(sending_.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        sending_.remove(0, count);
        begun_ = !sending_.isEmpty();
        if (sending_.isEmpty() && next_) {
            sending_ = *std::exchange(next_, std::nullopt);
        }
    }
    return true;
}

bool PulseGuard::spawn() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: a terminal's Ctrl+C or hang-up, which ends the program's process
    // group, must leave the guard to do its work. Signals come to it as the defaults, whatever
    // the program blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray path = program_.toLocal8Bit();
    char* const arguments[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (result != 0) {
        close(ends[0]);
        return false;
    }
    socket_ = ends[0];
    pid_ = pid;
    sending_.clear();
    next_.reset();
    begun_ = false;
    return true;
}

void PulseGuard::forget() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    if (pid_ != 0) {
        // Its line closed, so it is gone or going; it is reaped once it has gone, never waited
        // for here.
        strays_.push_back(pid_);
        pid_ = 0;
    }
    sending_.clear();
    next_.reset();
    begun_ = false;
}

void PulseGuard::reapStrays() {
    std::erase_if(strays_, [](pid_t pid) {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        return reaped == pid || (reaped < 0 && errno != EINTR);
    });
}

} // namespace vellomira
