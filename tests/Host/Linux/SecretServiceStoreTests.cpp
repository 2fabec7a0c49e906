#include "Host/Linux/SecretServiceStore.h"
#include "Support/PrivateKeyring.h"
#include "Support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <QProcess>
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
    EXPECT_FALSE(store.canAdd());
}

// A session whose keyring starts after the program, as one started by the desktop a moment
// late, or first needed by another program: the store finds it then, without a restart.
TEST(SecretServiceStoreUnreachableTest, AKeyringThatComesUpLaterIsFound) {
    test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.hasBus());
    SecretServiceStore store;
    const QString service = uniqueService();
    EXPECT_EQ(store.read(service, QStringLiteral("a")).status, SecretStore::ReadStatus::failed);
    EXPECT_FALSE(store.canAdd());

    keyring.startKeyring();
    // Asked as the program asks, whenever it needs the key, until the keyring runs.
    QDeadlineTimer deadline(120'000);
    SecretStore::ReadResult read;
    do {
        read = store.read(service, QStringLiteral("a"));
    } while (read.status == SecretStore::ReadStatus::failed && !deadline.hasExpired() &&
             keyring.keyring().state() == QProcess::Running &&
             !keyring.keyring().waitForFinished(100));
    EXPECT_EQ(read.status, SecretStore::ReadStatus::missing)
        << keyring.keyring().readAllStandardError().toStdString();
    EXPECT_EQ(store.add(service, QStringLiteral("a"), "clave"), SecretStore::AddStatus::added);
    EXPECT_EQ(store.read(service, QStringLiteral("a")).data, QByteArray("clave"));
}

// Locked as the desktop locks it with the screen: an item that exists cannot be read, one that
// does not reads as missing all the same, and none can be added until the user unlocks it.
// Nothing prompts.
TEST(SecretServiceStoreLockedTest, ALockedKeyringTellsAMissingItemButKeepsNone) {
    test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.hasBus());
    ASSERT_TRUE(keyring.startKeyringAndWait())
        << keyring.keyring().readAllStandardError().toStdString();
    SecretServiceStore store;
    const QString service = uniqueService();
    const QString kept = QStringLiteral("kept");
    const QString absent = QStringLiteral("absent");
    ASSERT_EQ(store.add(service, kept, "clave"), SecretStore::AddStatus::added);
    EXPECT_TRUE(store.canAdd());

    ASSERT_TRUE(keyring.lock());
    EXPECT_EQ(store.read(service, kept).status, SecretStore::ReadStatus::failed);
    EXPECT_EQ(store.read(service, absent).status, SecretStore::ReadStatus::missing);
    EXPECT_FALSE(store.canAdd());
    EXPECT_EQ(store.add(service, absent, "otra"), SecretStore::AddStatus::failed);

    ASSERT_TRUE(keyring.unlock());
    EXPECT_TRUE(store.canAdd());
    EXPECT_EQ(store.read(service, kept).data, QByteArray("clave"));
    EXPECT_EQ(store.read(service, absent).status, SecretStore::ReadStatus::missing);
}

} // namespace
} // namespace vellomira
