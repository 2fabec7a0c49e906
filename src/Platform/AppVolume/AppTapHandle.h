#pragma once

#include "Platform/AppVolume/AppTapError.h"

#include <QList>
#include <memory>
#include <variant>

namespace vellomira {

// What the mixer holds of one running tap. Main thread only.
class AppTapHandle {
public:
    virtual ~AppTapHandle() = default;

    // The gain the tap ramps to, 0 to 4.
    virtual void setGain(float gain) = 0;
    // The ten equaliser gains in dB; the tap passes a changed set to its audio only.
    virtual void setBands(const QList<int>& bands) = 0;
    // The tap has seen a sample above its threshold since it started.
    virtual bool heardAudio() const = 0;
    // The audio system said it refuses to record the tapped audio: what tells a tap that may
    // not hear from one that hears an application playing silence.
    virtual bool isCaptureRefused() const = 0;
    // While the application plays nothing the tap may rest: it then holds the level on the
    // streams' own controls alone (on its first device, without the equaliser), and keeps what
    // runs the sound through it paused behind, where that costs nothing. Woken, it takes its
    // full way again at once.
    virtual void setResting(bool resting) = 0;
    // The application's sound runs through the tap now, rather than the streams' own controls
    // holding the level: a tap that replaces it may sound together with what it still holds.
    virtual bool rendersSound() const = 0;
    // Tears the tap down, off the main thread; the tapped application plays on its own again.
    // Idempotent.
    virtual void stop() = 0;
};

// The outcome of making a tap.
using AppTapResult = std::variant<std::shared_ptr<AppTapHandle>, AppTapError>;

} // namespace vellomira
