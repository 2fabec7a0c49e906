#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// Implemented beside VellomiraFeature by a utility that cannot run on every system: the main
// window shows such a utility as unavailable, with the reason, instead of offering a switch
// that could only fail.
class FeatureAvailability {
public:
    virtual ~FeatureAvailability() = default;

    // Why the utility cannot be used here, in Spanish for the user; nothing when it can.
    // Constant for the life of the object.
    virtual std::optional<QString> unavailableReason() const = 0;
};

} // namespace vellomira
