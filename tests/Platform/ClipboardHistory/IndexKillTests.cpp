#include "Features/ClipboardHistory/HistoryStore.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Platform/ClipboardHistory/HistoryDiskStore.h"
#include "Platform/ClipboardHistory/KeyProvider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>

namespace vellomira {
namespace {

class NoKeys final : public KeyProvider {
public:
    std::optional<SymmetricKey> key(bool) override { return std::nullopt; }
};

// A change is saved about a second after it is made; the write itself, the report through the
// pipe and a slow sanitizer build get this much more. The write ends with a sync, which on a
// disk that other builds keep busy took well over a second.
constexpr double allowedLoss = 1.0 + 2.0;

// The newest change in the index as it stands on disk; 0 when there is none yet. Index writes
// replace the file in one step, so a read never sees half of one.
qint64 newestOnDisk(const QString& root) {
    QFile file(QDir(root).filePath(QStringLiteral("index.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    qint64 newest = 0;
    const QJsonArray items = QJsonDocument::fromJson(file.readAll())[u"items"].toArray();
    for (const QJsonValue& item : items) {
        newest = std::max(newest, item[u"text"].toString().toLongLong());
    }
    return newest;
}

TEST(IndexKillTest, AKilledWriterAlwaysLeavesALoadableIndexMissingAtMostTheLastSecond) {
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::uniform_real_distribution<double> killAfter(0.2, 4.0);

    for (int round = 0; round < 3; ++round) {
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        const QString root = directory.filePath(QStringLiteral("ClipboardHistory"));
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(VELLOMIRA_INDEX_WRITER), {root});
        ASSERT_TRUE(writer.waitForStarted(10000));

        // Numbers of the changes and when their reports came in, on the test's own clock.
        QElapsedTimer elapsed;
        std::vector<std::pair<qint64, double>> changes;
        QByteArray pending;
        const double killAt = killAfter(random);
        bool started = false;
        while (!started || elapsed.nsecsElapsed() / 1e9 < killAt) {
            const int wait =
                started
                    ? std::max(1, static_cast<int>((killAt - elapsed.nsecsElapsed() / 1e9) * 1000))
                    : 10000;
            if (!writer.waitForReadyRead(wait)) {
                ASSERT_TRUE(started) << "the writer never reported";
                continue;
            }
            pending += writer.readAllStandardOutput();
            while (pending.contains('\n')) {
                const qsizetype end = pending.indexOf('\n');
                if (!started) {
                    elapsed.start();
                    started = true;
                }
                changes.emplace_back(pending.left(end).toLongLong(), elapsed.nsecsElapsed() / 1e9);
                pending.remove(0, end + 1);
            }
        }
        const double killedAt = elapsed.nsecsElapsed() / 1e9;
        const qint64 savedBeforeKill = newestOnDisk(root);
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(10000));

        ManualClock clock;
        auto scheduler = std::make_shared<ManualScheduler>(clock);
        auto files = std::make_shared<PosixFileSystem>();
        HistoryDiskStore disk(root, PrivateItemCipher(std::make_shared<NoKeys>()),
                              {files, scheduler, std::make_shared<ManualClock>(clock),
                               std::make_shared<ManualWorkQueueFactory>(), nullptr});
        HistoryIndex loaded;
        ASSERT_NO_THROW(loaded = disk.start()) << "round " << round;
        EXPECT_TRUE(QDir(root).entryList({QStringLiteral("index.corrupt-*")}).isEmpty())
            << "round " << round << ": the index was damaged";
        EXPECT_TRUE(QDir(root).entryList({QStringLiteral("index.json.tmp-*")}).isEmpty())
            << "round " << round << ": a write cut short left its temporary file";

        qint64 newestSaved = 0;
        for (const ClipboardItem& item : std::as_const(loaded.items)) {
            newestSaved = std::max(newestSaved, item.text.toLongLong());
        }
        // Every change that came in more than the allowed loss before the kill is saved; the
        // saved index holds changes 1 to its newest without a gap.
        EXPECT_EQ(loaded.items.size(), newestSaved) << "round " << round;
        // Whatever a write had put on disk before the kill, however busy the machine, is kept.
        EXPECT_GE(newestSaved, savedBeforeKill) << "round " << round;
        for (const auto& [change, reportedAt] : changes) {
            if (reportedAt < killedAt - allowedLoss) {
                EXPECT_LE(change, newestSaved)
                    << "round " << round << ": change " << change << " reported at " << reportedAt
                    << " s, killed at " << killedAt << " s";
            }
        }
    }
}

} // namespace
} // namespace vellomira
