#pragma once

#include <QString>

namespace vellomira {

// Short system sounds. Main thread only; never blocks and never fails: a sound that cannot be
// played is simply not heard.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Plays the named system sound once (names as the design has them: "Tink").
    virtual void play(const QString& name) = 0;
};

} // namespace vellomira
