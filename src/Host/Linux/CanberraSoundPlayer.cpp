#include "Host/Linux/CanberraSoundPlayer.h"

#include <canberra.h>

namespace vellomira {

namespace {

// One context for the process, made at the first player and never destroyed: destroying a
// context unloads the sound driver it loaded, and a thread of that driver still running then
// crashed the process as it ended. The context stays reachable from here, so it is no leak.
ca_context* sharedContext() {
    static ca_context* const context = [] {
        ca_context* made = nullptr;
        return ca_context_create(&made) == CA_SUCCESS ? made : nullptr;
    }();
    return context;
}

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer() : context_(sharedContext()) {}

CanberraSoundPlayer::~CanberraSoundPlayer() = default;

QString CanberraSoundPlayer::eventName(const QString& name) {
    // "Tink" is the short click of a capture: the theme's sound for a message that arrived.
    if (name == QLatin1String("Tink")) {
        return QStringLiteral("message");
    }
    // The system's alert sound, when something asked for cannot be done.
    if (name == QLatin1String("Beep")) {
        return QStringLiteral("bell");
    }
    return name;
}

void CanberraSoundPlayer::play(const QString& name) {
    if (context_ == nullptr) {
        return;
    }
    const QByteArray event = eventName(name).toUtf8();
    // Playing is asynchronous; a missing sound server or theme only means silence.
    ca_context_play(context_, 0, CA_PROP_EVENT_ID, event.constData(), CA_PROP_EVENT_DESCRIPTION,
                    "Vellomira", nullptr);
}

} // namespace vellomira
