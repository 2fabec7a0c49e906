#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// The current keyboard layout, asked key by key. Key codes are macOS virtual key codes. Main
// thread only.
class KeyboardLayoutService {
public:
    virtual ~KeyboardLayoutService() = default;

    // What the key types on the current layout with no modifier held; nothing when it types
    // nothing (a dead key, a modifier, an unknown key) or no layout can be read.
    virtual std::optional<QString> character(quint16 keyCode) = 0;
};

} // namespace vellomira
