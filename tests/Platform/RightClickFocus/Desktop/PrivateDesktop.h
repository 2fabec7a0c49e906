#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vellomira::test {

// An X11 display of the tests' own (Xvfb) with a window manager (openbox) on it, so that the
// pointer grabs and focus changes of these tests meet nobody else's. It becomes this process's
// $DISPLAY, which the client windows the tests start inherit.
class PrivateDesktop {
public:
    // Starts both; false (with the reason in `error()`) when either cannot run here.
    bool start();
    ~PrivateDesktop() { stop(); }
    void stop();
    QString error() const { return error_; }

    // Pauses and resumes the window manager, as a busy one would be.
    void pauseWindowManager();
    void resumeWindowManager();

private:
    bool startDisplay();
    bool startWindowManager();

    std::unique_ptr<QProcess> display_;
    std::unique_ptr<QProcess> windowManager_;
    QTemporaryDir home_;
    QString error_;
};

} // namespace vellomira::test
