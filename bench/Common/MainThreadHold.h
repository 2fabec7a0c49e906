#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

namespace vellomira::bench {

// Serves the event loop, asking as a busy program would, until `done` holds; the longest turn
// of the loop is the longest the main thread was held, in milliseconds.
template <typename Done>
double serveUntil(Done done) {
    QElapsedTimer turn;
    qint64 longest = 0;
    for (bool finished = false; !finished;) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        finished = done();
        longest = std::max(longest, turn.nsecsElapsed());
    }
    return double(longest) / 1e6;
}

} // namespace vellomira::bench
