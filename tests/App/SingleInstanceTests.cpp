#include "App/SingleInstance.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

TEST(SingleInstanceTest, RequestsAreEncodedOneWay) {
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({})), QStringList());
    const QStringList urls{u"vellomira://mixer/panel"_s, u"vellomira://mixer/mute?app=x"_s};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(urls)), urls);
    for (const char* bad :
         {"", "reopen\n", "reopen\nx\n\n", "open\n\n", "quit\n\n", "open\na\n\nb\n\n"}) {
        EXPECT_FALSE(SingleInstance::decode(QByteArray(bad))) << bad;
    }
}

// Forwards from another thread while this one runs the listening instance's event loop.
bool forwardFromElsewhere(const SingleInstance& client, const QStringList& urls) {
    auto result = std::async(std::launch::async, [&] { return client.forward(urls, 2000); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return result.get();
}

TEST(SingleInstanceTest, ASecondStartHandsItsRequestToTheFirst) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    SingleInstance first(directory.path());
    const SingleInstance second(directory.path());
    EXPECT_FALSE(second.forward({}, 200));

    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](const QStringList& urls) { received.append(urls); }));
    EXPECT_TRUE(forwardFromElsewhere(second, {}));
    EXPECT_TRUE(forwardFromElsewhere(second, {u"vellomira://mixer/panel"_s}));
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received[0].isEmpty());
    EXPECT_EQ(received[1], QStringList{u"vellomira://mixer/panel"_s});
    // Made for the user alone.
    EXPECT_EQ(QFile::permissions(first.socketPath()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST(SingleInstanceTest, ASocketLeftByAnEndedProgramIsTakenOver) {
    QTemporaryDir directory;
    const QString path = directory.path() + u"/app.vellomira.instance"_s;
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(directory.path());
    EXPECT_TRUE(instance.listen([](const QStringList&) {}));
}

// A Unix-domain socket at `path`, as raw as a program of its own would open it.
int connectedSocket(const QByteArray& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// A socket file as a program that crashed leaves it: bound, then closed without removing it.
void leaveDeadSocket(const QByteArray& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(socket, 1), 0);
    ::close(socket);
}

ino_t inodeOf(const QString& path) {
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 ? file.st_ino : 0;
}

// Runs this thread's event loop until `done` holds or two seconds pass.
template <typename Predicate>
bool processEventsUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A listening instance in a fresh private directory, and the requests it received.
class ListeningInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(instance->listen([this](const QStringList& urls) { received.append(urls); }));
    }

    QByteArray path() const { return QFile::encodeName(instance->socketPath()); }

    // Speaks to the listener in pieces, the event loop running between them, then stops
    // sending and returns what it answered before it closed the connection.
    QByteArray exchange(const QList<QByteArray>& pieces) {
        const int socket = connectedSocket(path());
        EXPECT_GE(socket, 0);
        if (socket < 0) {
            return {};
        }
        for (const QByteArray& piece : pieces) {
            ::send(socket, piece.constData(), piece.size(), MSG_NOSIGNAL);
            QCoreApplication::processEvents();
        }
        // Nothing more comes: a request cut short is never completed.
        ::shutdown(socket, SHUT_WR);
        QByteArray answer;
        bool closed = false;
        EXPECT_TRUE(processEventsUntil([&] {
            pollfd watched{socket, POLLIN, 0};
            if (::poll(&watched, 1, 0) > 0) {
                char chunk[64];
                const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
                closed = got <= 0;
                answer.append(chunk, std::max<ssize_t>(got, 0));
            }
            return closed;
        })) << "the listener kept the connection open";
        ::close(socket);
        return answer;
    }

    QTemporaryDir directory;
    std::unique_ptr<SingleInstance> instance = std::make_unique<SingleInstance>(directory.path());
    QList<QStringList> received;
};

TEST_F(ListeningInstanceTest, ARequestInPiecesIsAssembled) {
    EXPECT_EQ(exchange({"op", "en\nvellomira://mix", "er/panel\nvellomira://x\n", "\n"}), "ok\n");
    EXPECT_EQ(exchange({"reopen\n", "\n"}), "ok\n");
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], (QStringList{u"vellomira://mixer/panel"_s, u"vellomira://x"_s}));
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(ListeningInstanceTest, ABadRequestIsDroppedAndTheNextOneTaken) {
    const QByteArray longLine = "open\n" + QByteArray(70 * 1024, 'a') + "\n\n";
    const struct {
        const char* name;
        QList<QByteArray> pieces;
    } cases[] = {
        {"unknown kind", {"quit\n\n"}},
        {"empty URL line", {"open\na\n\nb\n\n"}},
        {"bytes after the request", {"reopen\n\nreopen\n\n"}},
        {"ended before the empty line", {"open\nvellomira://x\n"}},
        {"nothing at all", {}},
        {"oversized without an end", {QByteArray(70 * 1024, 'x')}},
        {"oversized URL", {longLine}},
        {"binary", {QByteArray("\0\xff\n\n", 4)}},
    };
    for (const auto& bad : cases) {
        EXPECT_EQ(exchange(bad.pieces), "") << bad.name;
        EXPECT_TRUE(received.isEmpty()) << bad.name;
        EXPECT_TRUE(forwardFromElsewhere(SingleInstance(directory.path()), {})) << bad.name;
        EXPECT_EQ(received.size(), 1) << bad.name;
        received.clear();
    }
}

TEST_F(ListeningInstanceTest, ASecondListenerFailsAndLeavesTheFirstAlone) {
    const ino_t socket = inodeOf(instance->socketPath());
    {
        SingleInstance second(directory.path());
        EXPECT_FALSE(second.listen([](const QStringList&) { ADD_FAILURE() << "wrong listener"; }));
    }
    EXPECT_EQ(inodeOf(instance->socketPath()), socket);
    EXPECT_TRUE(forwardFromElsewhere(SingleInstance(directory.path()), {u"vellomira://a"_s}));
    EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://a"_s}});
}

TEST_F(ListeningInstanceTest, TheSocketFileAndTheLockGoWithTheInstance) {
    const QString socketPath = instance->socketPath();
    EXPECT_FALSE(SingleInstance(directory.path()).lock()) << "held by the listening instance";
    instance.reset();
    EXPECT_FALSE(QFile::exists(socketPath));
    EXPECT_FALSE(SingleInstance(directory.path()).forward({}, 200));
    SingleInstance next(directory.path());
    EXPECT_TRUE(next.lock());
    EXPECT_TRUE(next.holdsLock());
}

// Whoever holds the lock is the program; a start that finds it held hands over, and waits for
// a holder still on its way to listening.
TEST(SingleInstanceTest, TheHolderOfTheLockIsTheOneThatListens) {
    QTemporaryDir directory;
    SingleInstance first(directory.path());
    ASSERT_TRUE(first.lock());
    SingleInstance second(directory.path());
    EXPECT_FALSE(second.lock());
    EXPECT_FALSE(second.listen([](const QStringList&) { ADD_FAILURE() << "wrong listener"; }));

    auto handedOver =
        std::async(std::launch::async, [&] { return second.forward({u"vellomira://b"_s}, 4000); });
    const auto late = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < late) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](const QStringList& urls) { received.append(urls); }));
    EXPECT_TRUE(processEventsUntil([&] {
        return handedOver.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://b"_s}});
}

TEST(SingleInstanceTest, ARequestTooLargeToHandOverIsKnownBeforeSending) {
    EXPECT_TRUE(SingleInstance::fits({}));
    EXPECT_TRUE(SingleInstance::fits({u"vellomira://mixer/panel"_s}));
    EXPECT_FALSE(SingleInstance::fits({u"vellomira://"_s + QString(70'000, u'a')}));
    EXPECT_FALSE(SingleInstance::fits(QStringList(3000, u"vellomira://mixer/mute?app=x"_s)));
}

// Connections that never bring a request: only so many are held, and a start that comes after
// a flood of them is still answered.
TEST(SingleInstanceTest, IdleConnectionsAreBoundedAndARequestGetsThroughThem) {
    QTemporaryDir directory;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    SingleInstance instance(directory.path(), &scheduler);
    QList<QStringList> received;
    ASSERT_TRUE(instance.listen([&](const QStringList& urls) { received.append(urls); }));
    const QByteArray path = QFile::encodeName(instance.socketPath());
    std::vector<int> idle;
    for (std::size_t i = 0; i < SingleInstance::maximumConnections * 4; ++i) {
        idle.push_back(connectedSocket(path));
        ASSERT_GE(idle.back(), 0);
    }
    auto handedOver = std::async(std::launch::async, [&] {
        return SingleInstance(directory.path()).forward({u"vellomira://c"_s}, 5000);
    });
    std::size_t most = 0;
    EXPECT_TRUE(processEventsUntil([&] {
        most = std::max(most, instance.openConnections());
        return handedOver.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://c"_s}});
    EXPECT_LE(most, SingleInstance::maximumConnections);
    // The oldest were let go to make room: closed by the program.
    pollfd watched{idle.front(), POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0);
    for (const int socket : idle) {
        ::close(socket);
    }
}

TEST(SingleInstanceTest, AConnectionWithoutARequestIsClosedAtItsDeadline) {
    QTemporaryDir directory;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    SingleInstance instance(directory.path(), &scheduler);
    ASSERT_TRUE(instance.listen([](const QStringList&) { ADD_FAILURE() << "no request came"; }));
    const int socket = connectedSocket(QFile::encodeName(instance.socketPath()));
    ASSERT_GE(socket, 0);
    ::send(socket, "reop", 4, MSG_NOSIGNAL);
    EXPECT_TRUE(processEventsUntil([&] { return instance.openConnections() == 1; }));
    scheduler.advance(SingleInstance::requestDeadline - 0.1);
    EXPECT_EQ(instance.openConnections(), 1u);
    scheduler.advance(0.1);
    EXPECT_EQ(instance.openConnections(), 0u);
    pollfd watched{socket, POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(socket, &byte, 1, 0), 0);
    ::close(socket);
}

TEST_F(ListeningInstanceTest, AnotherUsersProgramIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    // Opened to everyone, so that nothing but the check of the peer stands in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(directory.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(path().constData(), 0666), 0);
    const QByteArray socketPath = path();
    // The child only makes system calls: the parent's other threads may hold locks it never
    // gets back.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const int socket = connectedSocket(socketPath);
        if (socket < 0) {
            ::_exit(2);
        }
        ::send(socket, "reopen\n\n", 8, MSG_NOSIGNAL);
        pollfd watched{socket, POLLIN, 0};
        char answer[4] = {};
        const bool answered = ::poll(&watched, 1, 2000) > 0 && ::recv(socket, answer, 3, 0) > 0;
        ::_exit(answered ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    EXPECT_TRUE(processEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: no other user";
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstanceTest, NobodyListeningTakesNoRequestAndLeavesTheSocketToListen) {
    const struct {
        const char* name;
        std::function<void(const QString& path)> leave;
    } cases[] = {
        {"no file", [](const QString&) {}},
        {"socket of a crashed program",
         [](const QString& path) { leaveDeadSocket(QFile::encodeName(path)); }},
        {"plain file",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const auto& left : cases) {
        QTemporaryDir directory;
        SingleInstance instance(directory.path());
        left.leave(instance.socketPath());
        EXPECT_FALSE(SingleInstance(directory.path()).forward({}, 200)) << left.name;
        QList<QStringList> received;
        ASSERT_TRUE(instance.listen([&](const QStringList& urls) { received.append(urls); }))
            << left.name;
        EXPECT_TRUE(forwardFromElsewhere(SingleInstance(directory.path()), {})) << left.name;
        EXPECT_EQ(received.size(), 1) << left.name;
    }
}

// Programs started together after a crash each find the dead socket; one of them takes the
// lock and the socket.
TEST(SingleInstanceTest, OfStartsRacingForADeadSocketExactlyOneListens) {
    constexpr int starts = 6;
    for (int round = 0; round < 50; ++round) {
        QTemporaryDir directory;
        leaveDeadSocket(QFile::encodeName(directory.path() + u"/app.vellomira.instance"_s));
        std::atomic<int> listening = 0;
        std::latch tried(starts);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int start = 0; start < starts; ++start) {
            threads.emplace_back(QThread::create([&] {
                SingleInstance instance(directory.path());
                if (instance.listen([](const QStringList&) {})) {
                    ++listening;
                }
                // A winner keeps its socket until every other start has tried.
                tried.arrive_and_wait();
            }));
            threads.back()->start();
        }
        for (const auto& thread : threads) {
            thread->wait();
        }
        ASSERT_EQ(listening, 1) << "round " << round;
    }
}

} // namespace
} // namespace vellomira
