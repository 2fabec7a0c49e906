#include "Platform/RightClickFocus/Desktop/PrivateDesktop.h"
#include "Platform/RightClickFocus/Desktop/RecordingWindow.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>

namespace vellomira::test {

PrivateDesktop* desktop = nullptr;
bool desktopRunning = false;

} // namespace vellomira::test

namespace {

// One display and window manager for the whole run, stopped at its end.
class DesktopEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        vellomira::test::desktopRunning = desktop_.start();
        if (!vellomira::test::desktopRunning) {
            std::fprintf(stderr, "no private desktop: %s\n", qPrintable(desktop_.error()));
        }
        vellomira::test::desktop = &desktop_;
    }
    void TearDown() override { desktop_.stop(); }

private:
    vellomira::test::PrivateDesktop desktop_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--recording-window") == 0) {
        return vellomira::test::RecordingWindow::run(argc, argv);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);
    return RUN_ALL_TESTS();
}
