#include "Support/LeakCheck.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run inside a QCoreApplication so that Qt's event loop, timers and D-Bus are usable;
// no test depends on the machine's locale or time zone (CTest pins both). The cases of an
// executable share one process, so by a death test's time earlier cases have left threads
// running (D-Bus, GLib); a forked child would carry their memory without them and the leak
// checker would blame it at the child's exit. Death tests start the executable afresh instead.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    vellomira::test::checkLeaksNow();
    return status;
}
