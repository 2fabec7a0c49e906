#pragma once

#include "Host/KeyboardLayoutService.h"

#include <map>

namespace vellomira {

// A layout a test sets key by key; starts as the US layout's letters, digits and a few
// other keys.
class MemoryKeyboardLayout final : public KeyboardLayoutService {
public:
    MemoryKeyboardLayout();

    std::optional<QString> character(quint16 keyCode) override;

    void setCharacter(quint16 keyCode, const QString& text) { characters_[keyCode] = text; }
    void removeCharacter(quint16 keyCode) { characters_.erase(keyCode); }
    // No layout at all (none can be read): every key types nothing.
    void clear() { characters_.clear(); }
    // The display tells that the layout changed, as it does after a test changed keys above:
    // every observer hears it.
    using KeyboardLayoutService::announceChange;
    int lookupCount() const { return lookups_; }

private:
    std::map<quint16, QString> characters_;
    int lookups_ = 0;
};

} // namespace vellomira
