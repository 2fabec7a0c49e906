#include "Host/Linux/MemoryAllocatorTuning.h"

#include <malloc.h>

namespace vellomira {

void tuneMemoryAllocator() {
    // 8 MiB of slack above the heap's top is kept instead of being trimmed, and is added to
    // every growth of the heap; a few megabytes of resident memory buy the absence of faults.
    constexpr int topPad = 8 * 1024 * 1024;
    mallopt(M_TOP_PAD, topPad);
}

void releaseFreeMemory() {
    malloc_trim(0);
}

} // namespace vellomira
