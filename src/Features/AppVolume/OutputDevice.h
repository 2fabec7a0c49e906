#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace vellomira {

// An audio device as the mixer shows it (input devices use the same type).
struct OutputDevice {
    QString uid;
    QString name;
    // The current default device of its direction.
    bool isDefault = false;
    // 0 to 1; none when the device offers no volume control.
    std::optional<float> volume;
    // None when the device offers no mute control.
    std::optional<bool> isMuted;

    const QString& id() const { return uid; }

    // The devices the user has not hidden, order kept.
    static std::vector<OutputDevice> visible(const std::vector<OutputDevice>& devices,
                                             const QSet<QString>& hidden);
    // The default device first, then by name (localized, case-insensitive), then by UID.
    static std::vector<OutputDevice> ordered(std::vector<OutputDevice> devices);

    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

} // namespace vellomira
