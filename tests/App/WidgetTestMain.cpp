#include "App/Appearance.h"
#include "Support/LeakCheck.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run a QApplication on Qt's offscreen platform (CTest sets it), set up as the
// program sets up its own.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vellomira::Appearance::apply(app);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    vellomira::test::checkLeaksNow();
    return status;
}
