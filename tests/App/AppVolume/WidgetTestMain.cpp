#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run a QApplication on Qt's offscreen platform (CTest sets it).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
