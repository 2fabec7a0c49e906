#include "Host/Linux/RealtimeScheduling.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vellomira {

namespace {

const QString rtkitService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString rtkitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalRealtime = QStringLiteral("org.freedesktop.portal.Realtime");
// A bus that does not answer soon is taken for one without the service.
constexpr int busTimeout = 1000;

bool setDirectly() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 ||
        (limit.rlim_cur < rlim_t(RealtimeScheduling::priority) && geteuid() != 0)) {
        return false;
    }
    sched_param parameter{};
    parameter.sched_priority = RealtimeScheduling::priority;
    // Threads the audio thread might start do not inherit it.
    return pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &parameter) == 0;
}

std::optional<qlonglong> property(QDBusConnection& bus, const QString& service, const QString& path,
                                  const QString& interface, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, busTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value =
        reply.arguments().constFirst().value<QDBusVariant>().variant().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// RealtimeKit refuses a process that could keep the processor for ever: the limit on real-time
// time it asks for is set first.
bool limitRealtimeTime(qlonglong maximum) {
    if (maximum <= 0) {
        return true;
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(maximum);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool askBus(QDBusConnection bus, const QString& service, const QString& path,
            const QString& interface, const QString& method, bool withProcess) {
    if (!bus.isConnected()) {
        return false;
    }
    const std::optional<qlonglong> maximum =
        property(bus, service, path, interface, QStringLiteral("MaxRealtimePriority"));
    if (!maximum || *maximum < 1) {
        return false;
    }
    const std::optional<qlonglong> time =
        property(bus, service, path, interface, QStringLiteral("RTTimeUSecMax"));
    if (!limitRealtimeTime(time.value_or(0))) {
        return false;
    }
    const auto thread = static_cast<qulonglong>(syscall(SYS_gettid));
    const auto priority =
        static_cast<uint>(std::min<qlonglong>(RealtimeScheduling::priority, *maximum));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    if (withProcess) {
        call << static_cast<qulonglong>(getpid());
    }
    call << thread << priority;
    return bus.call(call, QDBus::Block, busTimeout).type() == QDBusMessage::ReplyMessage;
}

} // namespace

RealtimeScheduling::Grant RealtimeScheduling::raiseCurrentThread() {
    if (setDirectly()) {
        return Grant::realtime;
    }
    // Buses of this thread's own, let go when done: the program's connections serve its main
    // thread.
    const QString name = QStringLiteral("vellomira-realtime-%1").arg(syscall(SYS_gettid));
    bool granted = false;
    for (const QDBusConnection::BusType type :
         {QDBusConnection::SystemBus, QDBusConnection::SessionBus}) {
        QDBusConnection bus = QDBusConnection::connectToBus(type, name);
        granted = askBus(bus, rtkitService, rtkitPath, rtkitService,
                         QStringLiteral("MakeThreadRealtime"), false);
        if (!granted && type == QDBusConnection::SessionBus) {
            granted = askBus(bus, portalService, portalPath, portalRealtime,
                             QStringLiteral("MakeThreadRealtimeWithPID"), true);
        }
        QDBusConnection::disconnectFromBus(name);
        if (granted) {
            return Grant::realtime;
        }
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), raisedNice) == 0) {
        return Grant::raisedPriority;
    }
    return Grant::none;
}

} // namespace vellomira
