#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run inside a QCoreApplication so that Qt's event loop, timers and D-Bus are usable;
// no test depends on the machine's locale or time zone (CTest pins both).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
