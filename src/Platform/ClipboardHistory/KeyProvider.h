#pragma once

#include "Platform/ClipboardHistory/SymmetricKey.h"

#include <optional>

namespace vellomira {

// Supplies the key of the private clipboard items.
class KeyProvider {
public:
    virtual ~KeyProvider() = default;

    // The key, or nothing. With `creatingIfMissing` the provider may make and keep a new key
    // when none exists; without it, it never makes one.
    virtual std::optional<SymmetricKey> key(bool creatingIfMissing) = 0;
};

} // namespace vellomira
