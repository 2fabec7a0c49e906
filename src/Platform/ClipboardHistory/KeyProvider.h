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

    // Whether `key(true)` would give a key now, without making one: the key can be read, or none
    // exists yet and the provider could keep a new one. A provider that keeps no keys can only
    // tell the first.
    virtual bool canProvideKey() { return key(false).has_value(); }
};

} // namespace vellomira
