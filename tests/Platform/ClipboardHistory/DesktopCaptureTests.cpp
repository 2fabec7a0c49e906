// The history over the real desktop clipboard: other programs own the copies, the X11 host reads
// them, the monitor and capture keep them.
#include "Core/Preferences.h"
#include "Features/ClipboardHistory/CapturePolicy.h"
#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/StandInOwner.h"
#include "Host/Linux/MemoryAllocatorTuning.h"
#include "Host/Linux/QtPasteboard.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"
#include "Support/CaseName.h"
#include "Support/CpuTimer.h"

#include <QTemporaryFile>

namespace vellomira {
namespace {

using test::StandInOwner;
using test::waitUntil;
constexpr auto offer = &StandInOwner::offer;

// The URI list a file manager offers for `count` files.
QByteArray fileList(int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        list += "file:///home/ana/Documentos/informe-" + QByteArray::number(i) + ".pdf\r\n";
    }
    return list;
}

// The processor time the capture of a copy of 5,000 files may take, the history's files being in
// memory: well under a second; a sanitizer build, several times slower, gets three times that.
#if defined(__SANITIZE_ADDRESS__)
constexpr double manyFilesCaptureBound = 3000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double manyFilesCaptureBound = 3000;
#else
constexpr double manyFilesCaptureBound = 1000;
#endif
#else
constexpr double manyFilesCaptureBound = 1000;
#endif

struct DesktopCaptureTest : ::testing::Test {
    test::MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::shared_ptr<QtPasteboard> desktop;
    std::unique_ptr<ClipboardHistoryFeature> feature;
    // The change count of the last copy dealt with.
    qint64 seen = 0;
    // How long the poll that took the last copy lasted.
    double captureMilliseconds = 0;
    std::vector<std::unique_ptr<QTemporaryFile>> files;

    // An owner's argument that offers `data` under `format` from a file: an argument may not be
    // that long.
    QString offerFromFile(const char* format, const QByteArray& data) {
        files.push_back(std::make_unique<QTemporaryFile>());
        QTemporaryFile& file = *files.back();
        if (!file.open() || file.write(data) != data.size() || !file.flush()) {
            ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
        }
        return QString::fromLatin1(format) + QStringLiteral("=@") + file.fileName();
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        // As the program does when it starts.
        tuneMemoryAllocator();
        // A busy test machine may take long to move tens of megabytes; how the time limits cut
        // a slow owner short is the host's own test.
        desktop = std::make_shared<QtPasteboard>(X11Selection::TimeLimits{10'000, 60'000});
        ASSERT_NE(desktop->selection(), nullptr);
        ClipboardHistoryHosts hosts = host.hosts();
        hosts.pasteboard = desktop;
        feature = std::make_unique<ClipboardHistoryFeature>(
            preferences, ClipboardHistoryEnvironment::live(hosts), [](const QUuid&) {});
        ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
        seen = desktop->changeCount();
    }

    // The owner's copy reaches the desktop clipboard, and the monitor's next poll deals with it.
    void copiedBy(const StandInOwner& owner) {
        ASSERT_TRUE(owner.isReady());
        ASSERT_TRUE(waitUntil([&] { return desktop->changeCount() != seen; }));
        seen = desktop->changeCount();
        const test::CpuTimer cpu;
        host.advance(0.5);
        captureMilliseconds = cpu.elapsedMilliseconds();
    }
};

TEST_F(DesktopCaptureTest, ACopyOfManyFilesIsReadOncePerFormat) {
    StandInOwner fileManager(
        {offerFromFile("text/uri-list", fileList(5000)),
         offerFromFile("x-special/gnome-copied-files", "copy\n" + fileList(5000)),
         offer("UTF8_STRING", "informe-0.pdf")});
    copiedBy(fileManager);

    ASSERT_EQ(feature->store().items().size(), 1);
    const ClipboardItem& item = feature->store().items().first();
    EXPECT_EQ(item.kind, ItemKind::files);
    ASSERT_EQ(item.pasteboardTypes.size(), 5000);
    EXPECT_EQ(item.pasteboardTypes[4999], QStringList{QStringLiteral("public.file-url")});
    for (const auto& [target, served] : fileManager.served()) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(served.requests, 1);
    }
    EXPECT_LT(captureMilliseconds, manyFilesCaptureBound);
}

TEST_F(DesktopCaptureTest, ACopyOverTheLimitCostsNoMoreThanTheLimit) {
    struct Case {
        const char* name;
        QStringList options;
    };
    // 60 MiB each of a picture and a page, sent in pieces of 256 KiB, with their text.
    const std::vector<Case> cases = {
        {"sizesAnnounced", {}},
        {"sizesNotAnnounced", {QStringLiteral("--hide-size")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const qint64 receivedBefore = desktop->selection()->receivedBytes();
        StandInOwner editor(row.options + QStringList{QStringLiteral("--chunk"),
                                                      QStringLiteral("262144"),
                                                      QStringLiteral("image/png=#62914560"),
                                                      QStringLiteral("text/html=#62914560"),
                                                      offer("UTF8_STRING", row.name)});
        copiedBy(editor);

        ASSERT_FALSE(feature->store().items().isEmpty());
        const ClipboardItem& item = feature->store().items().first();
        EXPECT_EQ(item.text, QString::fromLatin1(row.name));
        EXPECT_EQ(item.pasteboardTypes,
                  QList<QStringList>{{QStringLiteral("public.utf8-plain-text")}});
        EXPECT_LE(desktop->selection()->receivedBytes() - receivedBefore,
                  CapturePolicy::maximumBytes);
        qint64 sent = 0;
        for (const auto& [target, served] : editor.served()) {
            sent += served.bytes;
        }
        EXPECT_LE(sent, CapturePolicy::maximumBytes + 262144);
    }
}

struct WithheldCase {
    const char* name;
    bool paused;
    bool ignorePrivate;
    const char* marker;
    QByteArray markerData;
};

class DesktopWithheldTest : public DesktopCaptureTest,
                            public ::testing::WithParamInterface<WithheldCase> {};

TEST_P(DesktopWithheldTest, IsNotReadBeyondItsTypesAndMarkers) {
    feature->setPaused(GetParam().paused);
    feature->update([](ClipboardHistorySettings& settings) {
        settings.ignorePrivate = GetParam().ignorePrivate;
    });
    StandInOwner owner({offerFromFile("text/uri-list", fileList(1000)),
                        offer("UTF8_STRING", "secreto"),
                        offer(GetParam().marker, GetParam().markerData)});
    copiedBy(owner);

    EXPECT_TRUE(feature->store().items().isEmpty());
    std::map<QString, StandInOwner::Served> served = owner.served();
    served.erase(QStringLiteral("TARGETS"));
    served.erase(QStringLiteral("x-kde-passwordManagerHint"));
    for (const auto& [target, count] : served) {
        ADD_FAILURE() << "read " << target.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Withheld, DesktopWithheldTest,
    ::testing::Values(WithheldCase{"paused", true, false, "text/html", "<p>"},
                      WithheldCase{"concealed", false, true, "x-kde-passwordManagerHint", "secret"},
                      WithheldCase{"transient", false, false, "org.nspasteboard.TransientType", ""},
                      WithheldCase{"autoGenerated", false, false,
                                   "org.nspasteboard.AutoGeneratedType", ""}),
    test::CaseName());

} // namespace
} // namespace vellomira
