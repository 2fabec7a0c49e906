// A desktop service that tells of the session for the end-to-end tests. With no argument it is
// the screen saver: it owns org.freedesktop.ScreenSaver on the session bus and, for each line
// "active" or "inactive" on its standard input, sends the ActiveChanged signal a screen saver
// sends as it starts and ends. With the argument "logind" it is logind: it owns
// org.freedesktop.login1 on the system bus (DBUS_SYSTEM_BUS_ADDRESS, a bus of the test's own)
// and, for each line "sleep" or "wake", sends PrepareForSleep(true) or (false) as logind does
// before the machine sleeps and after it wakes. Prints "ready" once it owns the name, and each
// line it acted on once the signal is sent; ends with its input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Role {
    QDBusConnection::BusType bus;
    const char* service;
    const char* path;
    const char* interface;
    const char* signal;
    // The lines that send the signal with true and with false.
    const char* on;
    const char* off;
};

const Role screenSaver{QDBusConnection::SessionBus,
                       "org.freedesktop.ScreenSaver",
                       "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver",
                       "ActiveChanged",
                       "active",
                       "inactive"};
const Role logind{QDBusConnection::SystemBus,
                  "org.freedesktop.login1",
                  "/org/freedesktop/login1",
                  "org.freedesktop.login1.Manager",
                  "PrepareForSleep",
                  "sleep",
                  "wake"};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const Role& role = argc > 1 && std::strcmp(argv[1], "logind") == 0 ? logind : screenSaver;
    QDBusConnection bus = role.bus == QDBusConnection::SystemBus ? QDBusConnection::systemBus()
                                                                 : QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(QString::fromLatin1(role.service))) {
        std::fprintf(stderr, "the bus did not give the name %s\n", role.service);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line == role.on || line == role.off) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    QString::fromLatin1(role.path), QString::fromLatin1(role.interface),
                    QString::fromLatin1(role.signal));
                signal << (line == role.on);
                bus.send(signal);
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
            line.clear();
        }
    });
    return QCoreApplication::exec();
}
