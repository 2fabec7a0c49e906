#pragma once

namespace vellomira {

class AudioSystem;

// Removes the aggregate devices that taps of an earlier run left on the server (a crash, a
// server that kept them), found by the name every tap gives its device; the host leaves alone
// those of a program that still runs.
namespace AggregateCleanup {

void destroyLeftovers(AudioSystem& audio);

} // namespace AggregateCleanup

} // namespace vellomira
