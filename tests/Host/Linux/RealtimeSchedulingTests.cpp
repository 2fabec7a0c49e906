#include "Support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace {

// The stand-ins would set the scheduling of any process that asks them, the programs of other
// tests too: they answer on a session bus of their own.
[[maybe_unused]] const vellomira::test::OwnSessionBus* const ownBus =
    vellomira::test::OwnSessionBus::install();

const QString rtkitService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString rtkitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Realtime");
constexpr qlonglong maxRealtimeTime = 200000;

// A real-time service as RealtimeKit and the desktop portal behave: it grants a thread only of
// the process that asks (named by the bus, whatever the call says), no higher than its maximum
// priority, and only once the process has limited its real-time time to its maximum; then it
// sets the thread's scheduling itself.
class RealtimeService : public QDBusVirtualObject {
public:
    RealtimeService(QString interface, bool withProcess, int maxPriority)
        : interface_(std::move(interface)), withProcess_(withProcess), maxPriority_(maxPriority) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            message.member() == QLatin1String("Get") && message.arguments().size() == 2 &&
            message.arguments().at(0).toString() == interface_) {
            const QString name = message.arguments().at(1).toString();
            QVariant value;
            if (name == QLatin1String("MaxRealtimePriority")) {
                value = maxPriority_;
            } else if (name == QLatin1String("RTTimeUSecMax")) {
                value = maxRealtimeTime;
            } else {
                return refuse(message, connection, QStringLiteral("no such property"));
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        const QString method = withProcess_ ? QStringLiteral("MakeThreadRealtimeWithPID")
                                            : QStringLiteral("MakeThreadRealtime");
        if (message.interface() != interface_ || message.member() != method) {
            return false;
        }
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != (withProcess_ ? 3 : 2)) {
            return refuse(message, connection, QStringLiteral("wrong arguments"));
        }
        const qlonglong caller = connection.interface()->servicePid(message.service()).value();
        const qulonglong thread = arguments.at(withProcess_ ? 1 : 0).toULongLong();
        const uint priority = arguments.at(withProcess_ ? 2 : 1).toUInt();
        if (withProcess_ && arguments.at(0).toLongLong() != caller) {
            return refuse(message, connection, QStringLiteral("not the caller's process"));
        }
        if (!QFileInfo::exists(QStringLiteral("/proc/%1/task/%2").arg(caller).arg(thread))) {
            return refuse(message, connection, QStringLiteral("not the caller's thread"));
        }
        rlimit limit{};
        if (prlimit(static_cast<pid_t>(caller), RLIMIT_RTTIME, nullptr, &limit) != 0 ||
            limit.rlim_max > rlim_t(maxRealtimeTime)) {
            return refuse(message, connection, QStringLiteral("real-time time not limited"));
        }
        if (priority < 1 || priority > uint(maxPriority_)) {
            return refuse(message, connection, QStringLiteral("priority too high"));
        }
        sched_param parameter{};
        parameter.sched_priority = static_cast<int>(priority);
        if (sched_setscheduler(static_cast<pid_t>(thread), SCHED_RR | SCHED_RESET_ON_FORK,
                               &parameter) != 0) {
            return refuse(message, connection, QStringLiteral("not permitted"));
        }
        connection.send(message.createReply());
        return true;
    }

private:
    static bool refuse(const QDBusMessage& message, const QDBusConnection& connection,
                       const QString& why) {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), why));
        return true;
    }

    const QString interface_;
    const bool withProcess_;
    const int maxPriority_;
};

// One service on the session bus under its well-known name, for as long as it lives.
class Registered {
public:
    Registered(const QString& service, const QString& path, RealtimeService& object)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service)),
          service_(service) {
        registered_ = bus_.registerService(service) &&
                      bus_.registerVirtualObject(path, &object, QDBusConnection::SingleNode);
    }
    ~Registered() {
        bus_.unregisterService(service_);
        QDBusConnection::disconnectFromBus(service_);
    }
    bool isRegistered() const { return registered_; }

private:
    QDBusConnection bus_;
    QString service_;
    bool registered_ = false;
};

// Whether this process may give another process's thread real-time scheduling, as the services
// do.
bool maySetRealtime() {
    bool allowed = false;
    std::thread([&] {
        sched_param parameter{};
        parameter.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &parameter) == 0;
    }).join();
    return allowed;
}

struct Case {
    const char* name;
    // RealtimeKit's and the portal's maximum priority; -1: the service is not there.
    int rtkit;
    int portal;
    // What the probe keeps of its own: "none", or "nice" (see RealtimeProbe.cpp).
    const char* keeps;
    const char* expected;
};

class RealtimeSchedulingTest : public testing::TestWithParam<Case> {};

TEST_P(RealtimeSchedulingTest, TheAudioThreadGetsWhatTheSessionGrants) {
    const Case& c = GetParam();
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus; run under scripts/with-test-services.sh";
    }
    if (!maySetRealtime() || getuid() != 0) {
        GTEST_SKIP() << "the stand-in services need to set another process's scheduling";
    }
    RealtimeService rtkit(rtkitService, false, c.rtkit);
    RealtimeService portal(portalInterface, true, c.portal);
    std::optional<Registered> rtkitName;
    std::optional<Registered> portalName;
    if (c.rtkit >= 0) {
        rtkitName.emplace(rtkitService, rtkitPath, rtkit);
        ASSERT_TRUE(rtkitName->isRegistered());
    }
    if (c.portal >= 0) {
        portalName.emplace(portalService, portalPath, portal);
        ASSERT_TRUE(portalName->isRegistered());
    }

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the session bus of the test: the machine's own RealtimeKit must not answer.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/vellomira-no-system-bus"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(VELLOMIRA_REALTIME_PROBE), {QString::fromLatin1(c.keeps)});
    ASSERT_TRUE(probe.waitForStarted());
    // The services answer from this thread's events while the probe waits for them.
    QDeadlineTimer deadline(120000);
    while (probe.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        probe.waitForFinished(10);
    }
    ASSERT_EQ(probe.state(), QProcess::NotRunning);
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
              QString::fromLatin1(c.expected))
        << QString::fromUtf8(probe.readAllStandardError()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Services, RealtimeSchedulingTest,
    testing::Values(
        // grant, policy (2: SCHED_RR, 0: SCHED_OTHER), real-time priority, nice value
        Case{"RealtimeKit", 20, -1, "none", "realtime 2 5 0"},
        Case{"RealtimeKitBelowTheAskedPriority", 3, -1, "none", "realtime 2 3 0"},
        Case{"ThePortalWithoutRealtimeKit", -1, 20, "none", "realtime 2 5 0"},
        Case{"ThePortalWhenRealtimeKitGrantsNothing", 0, 20, "none", "realtime 2 5 0"},
        Case{"ARaisedPriorityWhereNoServiceAnswers", 20, 20, "nice", "raisedPriority 0 0 -11"},
        Case{"NothingWhereNothingIsAllowed", -1, -1, "none", "none 0 0 0"}),
    [](const testing::TestParamInfo<Case>& tested) { return std::string(tested.param.name); });

} // namespace
