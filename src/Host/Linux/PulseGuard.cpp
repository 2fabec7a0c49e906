#include "Host/Linux/PulseGuard.h"

#include "Host/Linux/PulseUndoFile.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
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

// Starts the guard program with `input` as its standard input; its process, 0 when it could not.
pid_t launch(const QString& program, int input, const std::vector<QByteArray>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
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
    const QByteArray path = QFile::encodeName(program);
    std::vector<char*> argv{const_cast<char*>(path.constData())};
    for (const QByteArray& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.constData()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? pid : 0;
}

} // namespace

PulseGuard::PulseGuard(QString program, QString keptAt, QByteArray owner)
    : program_(std::move(program)), keptAt_(std::move(keptAt)), owner_(std::move(owner)) {}

PulseGuard::~PulseGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // From here on a guard's end is this program's doing: it is not replaced.
    if (watcher_.joinable()) {
        wake();
        watcher_.join();
    }
    if (wake_ >= 0) {
        close(wake_);
        wake_ = -1;
    }
    std::lock_guard lock(mutex_);
    // The last list is what the program could not put back itself: the server went away
    // first, as at a log-out that ends every process of the session at once. The file stays
    // for the next start, and the guard acts on the list as after a kill; only once it has
    // undone it on the server does the file go. An empty list: the program let everything go.
    const bool leftOver = !last_.isEmpty();
    if (!leftOver) {
        keep({});
    }
    reapStrays();
    if (pid_ == 0) {
        return;
    }
    const GuardClock::time_point deadline = GuardClock::now() + guardPatience;
    if (!leftOver) {
        // Nothing is left to undo: the list it acts on once its line closes is an empty one.
        queue("commit\n");
    }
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
    // Stopped, or not reading, or still at the work left to it. Told that nothing is left, it
    // leaves by itself once it runs again, and told the whole list, it does that work. Untold,
    // it would put back what this program has put back already, long after, or only part of
    // what is left: it goes now, and the next start takes the kept file over.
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
        keep(lines);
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
    std::vector<QByteArray> arguments;
    if (!keptAt_.isEmpty()) {
        arguments = {QFile::encodeName(keptAt_), owner_};
    }
    const pid_t pid = launch(program_, ends[1], arguments);
    close(ends[1]);
    if (pid == 0) {
        close(ends[0]);
        return false;
    }
    socket_ = ends[0];
    pid_ = pid;
    sending_.clear();
    next_.reset();
    begun_ = false;
    if (!watcher_.joinable()) {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ >= 0) {
            watcher_ = std::thread([this] { watch(); });
        }
    } else {
        wake();
    }
    return true;
}

void PulseGuard::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

void PulseGuard::watch() {
    while (true) {
        pid_t watched = 0;
        int handle = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            watched = pid_;
            // Not reaped while it is `pid_`: the id is still this guard's.
            if (watched != 0) {
                handle = static_cast<int>(syscall(SYS_pidfd_open, watched, 0));
            }
        }
        pollfd events[2] = {{wake_, POLLIN, 0}, {handle, POLLIN, 0}};
        // Without a descriptor for the process (an old kernel), a look twice a second.
        const int timeout = watched != 0 && handle < 0 ? 500 : -1;
        const int ready = poll(events, handle >= 0 ? 2 : 1, timeout);
        if (handle >= 0) {
            close(handle);
        }
        if (ready < 0 || (events[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
            continue;
        }
        if (watched == 0) {
            continue;
        }
        // Ended, and not reaped yet: WNOWAIT leaves that to forget()'s strays.
        siginfo_t info{};
        if (handle < 0 && (waitid(P_PID, id_t(watched), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                           info.si_pid != watched)) {
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_ || pid_ != watched) {
            continue;
        }
        // It died alone: the program still holds what it guarded, and a new one learns it all.
        forget();
        reapStrays();
        if (!last_.isEmpty() && spawn()) {
            queue(last_ + "commit\n");
            flush();
        }
    }
}

void PulseGuard::keep(const QByteArray& lines) {
    if (keptAt_.isEmpty()) {
        return;
    }
    if (lines.isEmpty()) {
        if (kept_) {
            PulseUndoFile::remove(keptAt_);
            kept_ = false;
        }
        return;
    }
    // One that could not be written is tried again with the next change.
    kept_ = PulseUndoFile::write(keptAt_, PulseUndoFile::content(owner_, lines)) || kept_;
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
