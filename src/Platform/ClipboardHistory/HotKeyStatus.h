#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include <optional>

namespace vellomira {

// The result of registering a hot key, as settings and menus show it.
class HotKeyStatus {
public:
    enum class Kind {
        // The combination was refused before registering.
        invalid,
        // No hot key is set, or its owner is stopped.
        none,
        registered,
        // Another application holds the combination exclusively.
        occupied,
        // The registration failed for any other reason.
        unavailable,
    };

    static HotKeyStatus invalid(HotKeyCombo::ValidationError error) {
        return HotKeyStatus(Kind::invalid, error);
    }
    static HotKeyStatus none() { return HotKeyStatus(Kind::none); }
    static HotKeyStatus registered() { return HotKeyStatus(Kind::registered); }
    static HotKeyStatus occupied() { return HotKeyStatus(Kind::occupied); }
    static HotKeyStatus unavailable() { return HotKeyStatus(Kind::unavailable); }

    Kind kind() const { return kind_; }
    // The reason of an `invalid` status; nothing for the others.
    std::optional<HotKeyCombo::ValidationError> validationError() const { return error_; }

    friend bool operator==(const HotKeyStatus&, const HotKeyStatus&) = default;

private:
    explicit HotKeyStatus(Kind kind, std::optional<HotKeyCombo::ValidationError> error = {})
        : kind_(kind), error_(error) {}

    Kind kind_;
    std::optional<HotKeyCombo::ValidationError> error_;
};

} // namespace vellomira
