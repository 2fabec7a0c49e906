#pragma once

#include <cstdint>

namespace vellomira {

// The marker the history's synthesized ⌘V carries in the event-source user-data field, so
// that the program's own event taps let it pass. Distinct from 0 and from the markers of the
// program's other synthesized events.
namespace ClipboardPasteMarker {
inline constexpr std::int64_t value = 0x564C4D4843505354; // "VLMHCPST"
} // namespace ClipboardPasteMarker

} // namespace vellomira
