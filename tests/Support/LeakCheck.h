#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vellomira::test {

// Looks for leaks at the end of the tests, while the process still runs as the tests left it.
// At exit Qt's global thread pool (smooth image scaling uses it) ends its threads, and each
// thread drops its last hold on its own data only after the pool has stopped waiting for it:
// the leak checker, which runs at exit too, then found that data held by nothing now and then.
// Checked here, the idle threads still hold it; a leak made by the tests is found all the same.
inline void checkLeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

} // namespace vellomira::test
