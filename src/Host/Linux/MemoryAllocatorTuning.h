#pragma once

namespace vellomira {

// Keeps freed memory of large clipboard payloads in the process for reuse. Payloads of
// megabytes are allocated and freed over and over (capture, sealing, writing, opening); when
// the allocator hands them back to the system each time, every 4 KiB page faults again when
// next touched, and in virtual machines those faults cost more than the work itself (sealing a
// 1 MiB payload took twenty times as long). Called once, at the start of the program.
void tuneMemoryAllocator();

} // namespace vellomira
