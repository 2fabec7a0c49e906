#include "Platform/RightClickFocus/Desktop/PrivateDesktop.h"

#include "Platform/RightClickFocus/Desktop/DesktopHelpers.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

#ifndef VELLOMIRA_FIXTURES
#error "VELLOMIRA_FIXTURES names the fixture directory"
#endif

namespace vellomira::test {

namespace {

// Whether the display's root names a window manager (EWMH's supporting-WM check).
bool hasWindowManager() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool found = false;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        found =
            cardinal(c, root, intern(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).has_value();
    }
    xcb_disconnect(c);
    return found;
}

// Whether the window manager shows a new window within `seconds`: it names itself early in
// its start, before it handles windows.
bool managesWindows(double seconds) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    xcb_map_window(c, probe);
    xcb_flush(c);
    bool mapped = false;
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    while (!mapped && !deadline.hasExpired()) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            ::usleep(10000);
            continue;
        }
        mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
    }
    xcb_destroy_window(c, probe);
    xcb_disconnect(c);
    return mapped;
}

} // namespace

bool PrivateDesktop::start() {
    return startDisplay() && startWindowManager();
}

bool PrivateDesktop::startDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // The server takes a number no other server holds and writes it to its standard output
    // once it accepts clients: a number picked here could be taken by another run between the
    // choice and the server's start, and the probe would then reach the other run's display.
    // It never resets: by default it starts over each time its last client leaves, and drops
    // a client connecting at that moment, such as the window manager starting while a probe
    // of `startWindowManager` has just disconnected.
    display_ = std::make_unique<QProcess>();
    display_->setStandardErrorFile(QProcess::nullDevice());
    display_->start(xvfb,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    QDeadlineTimer deadline(120000);
    while (!number.endsWith('\n')) {
        if (deadline.hasExpired() || !display_->waitForReadyRead(int(deadline.remainingTime()))) {
            error_ = QStringLiteral("Xvfb did not start");
            stop();
            return false;
        }
        number += display_->readAllStandardOutput();
    }
    qputenv("DISPLAY", ":" + number.trimmed());
    return true;
}

bool PrivateDesktop::startWindowManager() {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        error_ = QStringLiteral("openbox is not installed");
        return false;
    }
    windowManager_ = std::make_unique<QProcess>();
    windowManager_->setProcessChannelMode(QProcess::MergedChannels);
    // Its cache and settings stay in a folder of this run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.path());
    windowManager_->setProcessEnvironment(environment);
    windowManager_->start(openbox,
                          {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                           QStringLiteral(VELLOMIRA_FIXTURES "/RightClickFocus/openbox-rc.xml")});
    windowManager_->waitForStarted();
    QDeadlineTimer deadline(120000);
    while (!hasWindowManager() || !managesWindows(2.0)) {
        // Waiting on the process keeps its state and output current.
        if (deadline.hasExpired() || windowManager_->waitForFinished(20)) {
            error_ = QStringLiteral("openbox did not start on %1: %2")
                         .arg(qEnvironmentVariable("DISPLAY"),
                              QString::fromLocal8Bit(windowManager_->readAll()));
            return false;
        }
    }
    return true;
}

void PrivateDesktop::pauseWindowManager() {
    ::kill(static_cast<pid_t>(windowManager_->processId()), SIGSTOP);
}

void PrivateDesktop::resumeWindowManager() {
    ::kill(static_cast<pid_t>(windowManager_->processId()), SIGCONT);
}

void PrivateDesktop::stop() {
    for (std::unique_ptr<QProcess>* process : {&windowManager_, &display_}) {
        if (*process && (*process)->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>((*process)->processId()), SIGCONT);
            (*process)->terminate();
            if (!(*process)->waitForFinished(5000)) {
                (*process)->kill();
                (*process)->waitForFinished();
            }
        }
        process->reset();
    }
}

} // namespace vellomira::test
