#include "Host/Linux/CanberraSoundPlayer.h"

#include <canberra.h>

namespace vellomira {

CanberraSoundPlayer::CanberraSoundPlayer() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
    }
}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    if (context_ != nullptr) {
        ca_context_destroy(context_);
    }
}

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
