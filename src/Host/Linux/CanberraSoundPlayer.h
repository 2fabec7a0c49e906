#pragma once

#include "Host/SoundPlayer.h"

struct ca_context;

namespace vellomira {

// System sounds of the desktop's sound theme through libcanberra. The design's sound names are
// mapped to the theme's event names.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void play(const QString& name) override;

    // The sound theme's event name for a design sound name; the name itself when unknown.
    static QString eventName(const QString& name);

private:
    ca_context* context_ = nullptr;
};

} // namespace vellomira
