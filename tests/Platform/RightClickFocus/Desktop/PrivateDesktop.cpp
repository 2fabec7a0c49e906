#include "Platform/RightClickFocus/Desktop/PrivateDesktop.h"

#include "Platform/RightClickFocus/Desktop/DesktopHelpers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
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
    if (!startDisplay()) {
        return false;
    }
    // The display may still turn clients away for a moment after naming its number.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startWindowManager()) {
            return true;
        }
        windowManager_->waitForFinished(500);
    }
    return false;
}

bool PrivateDesktop::startDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // A number of its own, far above those the shared displays take; one that another run
    // holds makes Xvfb stop at once, and the next is tried.
    const int first = 400 + static_cast<int>(QRandomGenerator::global()->bounded(500));
    for (int number = first; number < first + 20; ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            continue;
        }
        display_ = std::make_unique<QProcess>();
        display_->setStandardOutputFile(QProcess::nullDevice());
        display_->setStandardErrorFile(QProcess::nullDevice());
        display_->start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x800x24"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        display_->waitForStarted();
        const QByteArray name = ":" + QByteArray::number(number);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !display_->waitForFinished(20)) {
            xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
            const bool reached = xcb_connection_has_error(c) == 0;
            xcb_disconnect(c);
            if (reached) {
                qputenv("DISPLAY", name);
                return true;
            }
        }
        display_->terminate();
        display_->waitForFinished();
    }
    error_ = QStringLiteral("Xvfb did not start");
    return false;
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
    QDeadlineTimer deadline(10000);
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
