#include "Host/Linux/PulseGuard.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vellomira {

PulseGuard::PulseGuard(QString program) : program_(std::move(program)) {}

PulseGuard::~PulseGuard() {
    std::lock_guard lock(mutex_);
    if (pid_ != 0) {
        send("commit\n");
    }
    finish();
}

pid_t PulseGuard::process() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

void PulseGuard::update(const QByteArray& lines) {
    std::lock_guard lock(mutex_);
    if (lines == last_ || program_.isEmpty()) {
        return;
    }
    last_ = lines;
    const QByteArray message = lines + "commit\n";
    if (pid_ != 0 && send(message)) {
        return;
    }
    // None runs yet, or it died: a new one learns the whole list.
    finish();
    if (!lines.isEmpty() && spawn()) {
        send(message);
    }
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
    return true;
}

bool PulseGuard::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // No SIGPIPE when the guard is gone: that is only a guard to start again.
        const ssize_t count = ::send(socket_, bytes.constData() + sent,
                                     std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        sent += count;
    }
    return true;
}

void PulseGuard::finish() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    if (pid_ != 0) {
        // It acts on its last list and leaves; with an empty one it leaves at once.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
}

} // namespace vellomira
