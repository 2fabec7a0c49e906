#include "Host/Linux/SecretServiceStore.h"
#include "Support/ScopedEnvironment.h"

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
}

} // namespace
} // namespace vellomira
