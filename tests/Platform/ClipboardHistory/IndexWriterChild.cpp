// A program that changes a history without end and lets the disk store save it, printing the
// number of every change as soon as it is made. The kill test stops it at random moments.
#include "Features/ClipboardHistory/HistoryStore.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Platform/ClipboardHistory/HistoryDiskStore.h"
#include "Platform/ClipboardHistory/KeyProvider.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

class NoKeys final : public vellomira::KeyProvider {
public:
    std::optional<vellomira::SymmetricKey> key(bool) override { return std::nullopt; }
};

} // namespace

int main(int argc, char** argv) {
    using namespace vellomira;
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    auto scheduler = std::make_shared<QtScheduler>();
    auto clock = std::make_shared<SystemClock>();
    HistoryDiskStore disk(QString::fromLocal8Bit(argv[1]),
                          PrivateItemCipher(std::make_shared<NoKeys>()),
                          {std::make_shared<PosixFileSystem>(), scheduler, clock,
                           std::make_shared<ThreadWorkQueueFactory>(), nullptr});
    HistoryStore store(disk.start());
    disk.indexSource = [&store] { return store.index(); };

    qint64 change = 0;
    scheduler->scheduleRepeating(0.01, [&] {
        ++change;
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        fields.kind = ItemKind::text;
        fields.text = QString::number(change);
        fields.copiedAt = clock->now();
        fields.fingerprint = QString::number(change).rightJustified(64, QLatin1Char('0'));
        fields.pasteboardTypes = {{QStringLiteral("public.utf8-plain-text")}};
        store.record(ClipboardItem::make(std::move(fields)));
        disk.markDirty();
        std::printf("%lld\n", static_cast<long long>(change));
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
