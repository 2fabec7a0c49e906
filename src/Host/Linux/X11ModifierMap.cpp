#include "Host/Linux/X11ModifierMap.h"

#include <algorithm>
#include <cstdlib>

namespace vellomira {

std::optional<X11ModifierMap> X11ModifierMap::read(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto first = setup->min_keycode;
    const auto count = quint8(setup->max_keycode - first + 1);
    const auto modifierCookie = xcb_get_modifier_mapping(c);
    const auto mappingCookie = xcb_get_keyboard_mapping(c, first, count);
    xcb_get_modifier_mapping_reply_t* modifiers =
        xcb_get_modifier_mapping_reply(c, modifierCookie, nullptr);
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(c, mappingCookie, nullptr);
    std::optional<X11ModifierMap> result;
    if (modifiers != nullptr && mapping != nullptr) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        const int symbolCount = xcb_get_keyboard_mapping_keysyms_length(mapping);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
        const int perRow = modifiers->keycodes_per_modifier;
        result.emplace();
        for (int row = 0; row < rowCount; ++row) {
            for (int i = 0; i < perRow; ++i) {
                const quint8 key = codes[row * perRow + i];
                if (key == 0) {
                    continue;
                }
                const int at = (key - first) * perKey;
                std::vector<xcb_keysym_t>& all = result->symbols_[key];
                if (all.empty() && key >= first && at + perKey <= symbolCount) {
                    all.assign(symbols + at, symbols + at + perKey);
                }
                result->rows_[row].push_back(
                    {key, all.empty() ? xcb_keysym_t(XCB_NO_SYMBOL) : all.front()});
            }
        }
    }
    std::free(modifiers);
    std::free(mapping);
    return result;
}

std::optional<std::pair<int, quint8>>
X11ModifierMap::keyGiving(std::span<const xcb_keysym_t> symbols) const {
    for (const xcb_keysym_t wanted : symbols) {
        for (int row = 0; row < rowCount; ++row) {
            if (row == lockRow) {
                continue;
            }
            for (const Key& key : rows_[row]) {
                if (key.symbol == wanted) {
                    return std::pair(row, key.code);
                }
            }
        }
    }
    return std::nullopt;
}

quint16 X11ModifierMap::mask(std::span<const xcb_keysym_t> symbols) const {
    if (const auto own = keyGiving(symbols)) {
        return static_cast<quint16>(1u << own->first);
    }
    for (int row = 0; row < rowCount; ++row) {
        if (row == lockRow) {
            continue;
        }
        for (const Key& key : rows_[row]) {
            const std::vector<xcb_keysym_t>& all = symbols_.at(key.code);
            if (std::find_first_of(all.begin(), all.end(), symbols.begin(), symbols.end()) !=
                all.end()) {
                return static_cast<quint16>(1u << row);
            }
        }
    }
    return 0;
}

} // namespace vellomira
