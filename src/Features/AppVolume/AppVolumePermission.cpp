#include "Features/AppVolume/AppVolumePermission.h"

namespace vellomira {

void AppVolumePermission::levelChanged(const QString& appID) {
    if (state_.kind() == State::Kind::explaining) {
        return;
    }
    state_ = hasSeenExplanation_ ? State::ready() : State::explaining(appID);
}

void AppVolumePermission::retry() {
    if (state_.kind() == State::Kind::denied) {
        state_ = State::ready();
    }
}

void AppVolumePermission::accept() {
    hasSeenExplanation_ = true;
    state_ = State::ready();
}

std::optional<QString> AppVolumePermission::decline() {
    if (state_.kind() != State::Kind::explaining) {
        return std::nullopt;
    }
    QString appID = state_.appID();
    state_ = State::ready();
    return appID;
}

void AppVolumePermission::deny() {
    state_ = State::denied();
}

bool AppVolumePermission::tapChecked(bool heardAudio, bool isPlaying) {
    if (heardAudio) {
        // Once some tap has heard audio the permission is known to work, so a later silent tap
        // is only a quiet application.
        audioConfirmed_ = true;
        return false;
    }
    return isPlaying && !audioConfirmed_;
}

} // namespace vellomira
