#pragma once

namespace vellomira {

// Keeps freed memory of large clipboard payloads in the process for reuse. Payloads of
// megabytes are allocated and freed over and over (capture, sealing, writing, opening); when
// the allocator hands them back to the system each time, every 4 KiB page faults again when
// next touched, and in virtual machines those faults cost more than the work itself (sealing a
// 1 MiB payload took twenty times as long). Called once, at the start of the program.
void tuneMemoryAllocator();

// Hands the pages of freed memory back to the system. Loading a long history frees far more
// than it keeps (the file's bytes, the parsed document, the copies made while decoding), and
// the allocator keeps all of it, scattered among the entries that stay, for the life of the
// program: called after each step of that kind (a launch, a wake).
void releaseFreeMemory();

} // namespace vellomira
