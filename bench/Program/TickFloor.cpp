// The least a program that checks a number every half second costs while nothing happens: the
// floor beside which the program's idle figures are read. With "qt", a Qt Widgets application
// whose event loop runs a timer every half second that compares a number; with "thread", the
// same application left idle, and a thread that only sleeps half a second at a time and compares
// a number. Runs until it is stopped.
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <thread>

namespace {

// What each check compares with the value it saw before; nothing changes it.
std::atomic<long long> checkedValue = 0;

constexpr int checkMilliseconds = 500;

bool moved(long long& seen) {
    const long long now = checkedValue.load(std::memory_order_relaxed);
    const bool changed = now != seen;
    seen = now;
    return changed;
}

} // namespace

int main(int argc, char** argv) {
    const bool onThread = argc > 1 && std::strcmp(argv[1], "thread") == 0;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    long long seen = 0;
    QTimer timer;
    if (onThread) {
        std::thread([] {
            long long seenHere = 0;
            for (;;) {
                ::poll(nullptr, 0, checkMilliseconds);
                moved(seenHere);
            }
        }).detach();
    } else {
        QObject::connect(&timer, &QTimer::timeout, [&seen] { moved(seen); });
        timer.start(checkMilliseconds);
    }
    return QApplication::exec();
}
