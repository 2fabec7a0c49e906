#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vellomira {

// What puts the sound server right should the program die without a word (SIGKILL, a crash):
// a small program of ours, started with the first thing worth guarding, that outlives the
// program, is told what to undo, and undoes it when its line to the program closes. A Pulse
// server keeps the modules a client loaded and the volumes and devices it gave to streams
// after that client is gone, so nothing on the server can do it by itself: without the guard
// an application moved onto a tap's sink would stay there, silent.
//
// What to undo is a list of lines, each one of:
//   module INDEX                        unload the module (a tap's sink)
//   stream INDEX MUTE SINK VOLUME...    give the stream its mute (0 or 1) and channel volumes
//                                       back, and move it to SINK ("-": leave it)
//   entry NAME [MUTE DEVICE CHANNELS (POSITION VOLUME)...]
//                                       once the streams are done, put back what the server
//                                       saves under NAME for an application's next streams
//                                       (DEVICE "-": none), or remove NAME when nothing else
//                                       follows it; NAME and DEVICE in hexadecimal
// Other lines are no guard's business and are passed over (the program adds, for the kept file,
// "server COOKIE", the server the indices belong to, and what a later start needs to tell what
// still stands of the list: PulseUndoFile's "held" and "scaled" lines).
// The guard acts on the last complete list it got once its standard input ends, and exits. An
// empty list (the program let everything go itself) makes it exit at once.
//
// A guard that dies alone (killed) is reaped and replaced within a moment, and the new one gets
// the whole list. Both can die at once (`pkill -9` matches both): the list is also kept in a file
// (PulseUndoFile), written whenever it changes and removed once it is empty, for the next start
// to take over (PulseAudioSystem). The guard removes that file once it has undone what it names,
// if it is still its program's, so that a later start never puts back what the user may have
// changed since.
class PulseGuard {
public:
    // The guard program at `program`; empty: nothing is guarded. `keptAt`: the file that keeps
    // the list, empty for none; `owner` names this program in it (PulseAudioSystem::ownerOf()).
    explicit PulseGuard(QString program, QString keptAt = {}, QByteArray owner = {});
    // Tells the guard that nothing is left to undo and lets it go, waiting a second or two at
    // most: one that neither reads nor leaves by then is left to leave by itself once it runs
    // again, or, if it could not be told, ended. The kept file goes. A list still left (the
    // program could not put it back: the server went away first) stays, in the file for the
    // next start and with the guard, which acts on it as after a kill.
    ~PulseGuard();
    PulseGuard(const PulseGuard&) = delete;
    PulseGuard& operator=(const PulseGuard&) = delete;

    // Replaces what the guard would undo. Starts the guard the first time there is something;
    // one that died is started again. Never waits: what the guard does not take at once (it is
    // stopped, or busy connecting) it gets on a later call, and until then it keeps the last
    // list it took whole. Any thread.
    void update(const QByteArray& lines);

    // The running guard's process; 0 when none runs.
    pid_t process() const;

private:
    bool spawn();
    // Writes the list to the kept file, or removes it when the list is empty.
    void keep(const QByteArray& lines);
    // Reaps and replaces a guard that died, as soon as it dies; on a thread of its own.
    void watch();
    void wake();
    // Makes `message` the next one to send.
    void queue(const QByteArray& message);
    // Sends what the guard takes now: true when nothing is left to send, false when some is,
    // none when the guard is gone.
    std::optional<bool> flush();
    // Lets a guard whose line closed go, to be reaped later.
    void forget();
    void reapStrays();

    const QString program_;
    const QString keptAt_;
    const QByteArray owner_;
    mutable std::mutex mutex_;
    int socket_ = -1;
    pid_t pid_ = 0;
    QByteArray last_;
    // What is left of the list being sent, whether the guard has taken any of it, and the
    // newest list after it.
    QByteArray sending_;
    bool begun_ = false;
    std::optional<QByteArray> next_;
    // Guards that went and are not reaped yet.
    std::vector<pid_t> strays_;
    // The file holds a list.
    bool kept_ = false;
    // Watches the running guard; woken through `wake_` when it is replaced or the end comes.
    std::thread watcher_;
    int wake_ = -1;
    bool stopping_ = false;
};

} // namespace vellomira
