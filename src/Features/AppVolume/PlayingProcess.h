#pragma once

#include <QString>
#include <cstdint>

namespace vellomira {

// A process that sends audio to an output device right now, or holds its streams paused.
struct PlayingProcess {
    std::int32_t pid = 0;
    // Empty when the process has no bundle identifier.
    QString bundleID;
    QString name;
    // Every stream of it is paused: not playing for the panel, but a level must hold on its
    // streams before they resume.
    bool isPaused = false;
    // The UID of the output device it plays on; empty when unknown or not a device of the
    // user's (a tap's).
    QString device{};

    friend bool operator==(const PlayingProcess&, const PlayingProcess&) = default;
};

// What the system tells about one process.
struct ProcessIdentity {
    std::int32_t parentPID = 0;
    QString bundleID;
    QString name;
    // An ordinary application with a Dock icon, as opposed to a helper or agent.
    bool isRegularApp = false;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

} // namespace vellomira
