#include "App/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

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

} // namespace
} // namespace vellomira
