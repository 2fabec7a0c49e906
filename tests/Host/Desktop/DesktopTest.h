#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace vellomira::test {

bool hasDisplay();

// Serves the event loop until `done` holds or `seconds` pass: the display answers other
// programs' requests asynchronously. Returns whether `done` held. It sleeps while nothing
// happens, so the thread spends no processor time of its own on the wait; a tick wakes it for
// what another thread or program makes true without telling this one. By default it waits
// minutes, as a busy machine may need: a condition that holds ends the wait at once.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 120.0) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Serves the event loop for `seconds`, for checks that something does not happen.
inline void serveEvents(double seconds) {
    waitUntil([] { return false; }, seconds);
}

} // namespace vellomira::test

#define SKIP_WITHOUT_DISPLAY()                                                                     \
    do {                                                                                           \
        if (!::vellomira::test::hasDisplay()) {                                                    \
            GTEST_SKIP() << "no X11 display; run under scripts/with-test-services.sh";             \
        }                                                                                          \
    } while (false)
