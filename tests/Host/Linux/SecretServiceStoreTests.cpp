#include "Host/Linux/SecretServiceStore.h"
#include "Support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

// Each case uses its own service name: the cases share one keyring and may run at once.
QString uniqueService() {
    return QStringLiteral("app.vellomira.test.") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "no session bus; run under scripts/with-test-services.sh";
        }
    }

    SecretServiceStore store;
    const QString service = uniqueService();
    const QString account = QStringLiteral("history-key");
};

TEST_F(SecretServiceStoreTest, AddsReadsAndNeverReplacesAnItem) {
    EXPECT_EQ(store.read(service, account).status, SecretStore::ReadStatus::missing);

    // Raw key bytes, zeros and high bytes included, come back unchanged.
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(i * 37);
    }
    ASSERT_EQ(store.add(service, account, key), SecretStore::AddStatus::added);
    SecretStore::ReadResult read = store.read(service, account);
    EXPECT_EQ(read.status, SecretStore::ReadStatus::found);
    EXPECT_EQ(read.data, key);

    EXPECT_EQ(store.add(service, account, QByteArray(32, 'n')), SecretStore::AddStatus::duplicate);
    EXPECT_EQ(store.read(service, account).data, key);

    // Another account of the same service is another item.
    EXPECT_EQ(store.read(service, QStringLiteral("other")).status,
              SecretStore::ReadStatus::missing);
}

TEST_F(SecretServiceStoreTest, FindsAnItemStoredByTheDesktopTools) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=test"), QStringLiteral("service"),
                service, QStringLiteral("account"), account});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write("from the shell");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished());
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const SecretStore::ReadResult read = store.read(service, account);
    EXPECT_EQ(read.status, SecretStore::ReadStatus::found);
    EXPECT_EQ(read.data, QByteArray("from the shell"));
    EXPECT_EQ(store.add(service, account, "mine"), SecretStore::AddStatus::duplicate);
}

TEST(SecretServiceStoreUnreachableTest, ABusWithoutAnswerIsAFailureNotAMissingItem) {
    // This suite's cases each run in a process of their own, so the bus is first reached here.
    test::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellomira-bus");
    SecretServiceStore store;
    EXPECT_EQ(store.read(uniqueService(), QStringLiteral("a")).status,
              SecretStore::ReadStatus::failed);
    EXPECT_EQ(store.add(uniqueService(), QStringLiteral("a"), "x"), SecretStore::AddStatus::failed);
}

// A session whose keyring starts after the program, as one started by the desktop a moment
// late, or first needed by another program: the store finds it then, without a restart. The
// bus of its own has no services to start on demand, so nothing answers until the keyring runs.
TEST(SecretServiceStoreUnreachableTest, AKeyringThatComesUpLaterIsFound) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString config = work.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
    file.close();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
               QStringLiteral("--config-file=") + config});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(60'000));
    const QByteArray address = bus.readLine().trimmed();
    test::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", address);

    SecretServiceStore store;
    const QString service = uniqueService();
    EXPECT_EQ(store.read(service, QStringLiteral("a")).status, SecretStore::ReadStatus::failed);

    QProcess keyring;
    QProcessEnvironment keyringEnvironment = QProcessEnvironment::systemEnvironment();
    keyringEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                              QString::fromUtf8(address));
    keyringEnvironment.insert(QStringLiteral("XDG_DATA_HOME"),
                              work.filePath(QStringLiteral("data")));
    keyringEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    keyring.setProcessEnvironment(keyringEnvironment);
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                   QStringLiteral("--components=secrets")});
    ASSERT_TRUE(keyring.waitForStarted());
    keyring.write("test-pass");
    keyring.closeWriteChannel();

    // Asked as the program asks, whenever it needs the key, until the keyring runs.
    QDeadlineTimer deadline(120'000);
    SecretStore::ReadResult read;
    do {
        read = store.read(service, QStringLiteral("a"));
    } while (read.status == SecretStore::ReadStatus::failed && !deadline.hasExpired() &&
             keyring.state() == QProcess::Running && !keyring.waitForFinished(100));
    EXPECT_EQ(read.status, SecretStore::ReadStatus::missing)
        << keyring.readAllStandardError().toStdString();
    EXPECT_EQ(store.add(service, QStringLiteral("a"), "clave"), SecretStore::AddStatus::added);
    EXPECT_EQ(store.read(service, QStringLiteral("a")).data, QByteArray("clave"));

    keyring.kill();
    keyring.waitForFinished();
    bus.kill();
    bus.waitForFinished();
}

} // namespace
} // namespace vellomira
