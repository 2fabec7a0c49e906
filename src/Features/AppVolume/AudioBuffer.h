#pragma once

#include <cstdint>

namespace vellomira {

// One buffer of an audio buffer list: interleaved 32-bit float samples.
struct AudioBuffer {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

} // namespace vellomira
