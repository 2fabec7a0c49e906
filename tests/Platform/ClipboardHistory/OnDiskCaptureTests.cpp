// The history kept on the real file system, as the program keeps it: the feature, its monitor
// and capture over the in-memory pasteboard, the disk store over a temporary folder.
#include "Core/Preferences.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Linux/PasteboardTypes.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"
#include "Support/Fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const QString fileURL = u"public.file-url"_s;
const QString plainText = u"public.utf8-plain-text"_s;

// A file manager's copy of `count` files: one item per file, the first also with the names as
// text.
std::vector<Pasteboard::Item> copiedFiles(int count) {
    std::vector<Pasteboard::Item> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items.push_back(
            {{fileURL, "file:///home/ana/Documentos/informe-" + QByteArray::number(i) + ".pdf"}});
    }
    items.front().push_back({plainText, "informe-0.pdf"});
    return items;
}

struct OnDiskCaptureTest : ::testing::Test {
    test::MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    QTemporaryDir directory;
    std::shared_ptr<PosixFileSystem> files = std::make_shared<PosixFileSystem>();
    ClipboardHistoryEnvironment environment = [this] {
        ClipboardHistoryHosts hosts = host.hosts();
        hosts.files = files;
        hosts.directories =
            std::make_shared<MemoryAppDirectories>(directory.path(), directory.path());
        return ClipboardHistoryEnvironment::live(hosts);
    }();
    std::unique_ptr<ClipboardHistoryFeature> feature = makeFeature();

    std::unique_ptr<ClipboardHistoryFeature> makeFeature() {
        return std::make_unique<ClipboardHistoryFeature>(preferences, environment,
                                                         [](const QUuid&) {});
    }

    QString itemDirectory(const QUuid& id) const {
        return environment.rootDirectory + u"/items/"_s +
               QString::fromLatin1(HistoryCoding::uuidText(id));
    }

    std::optional<HistoryIndex> savedIndex() const {
        const std::optional<QByteArray> bytes =
            files->read(environment.rootDirectory + u"/index.json"_s);
        return bytes ? std::optional(HistoryIndex::decoded(*bytes)) : std::nullopt;
    }
};

TEST_F(OnDiskCaptureTest, ACopyOfManyFilesIsCapturedAndSavedQuickly) {
    ASSERT_TRUE(directory.isValid());
    ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
    host.advance(1.0);
    host.pasteboard->copy(copiedFiles(5000));

    QElapsedTimer clock;
    clock.start();
    host.scheduler->advance(0.5);
    host.finishCaptures();
    const qint64 captured = clock.elapsed();
    ASSERT_EQ(feature->store().items().size(), 1);
    // The save: the payloads synced, then the index that names them.
    host.advance(1.0);
    const qint64 saved = clock.elapsed();
    std::printf("5,000 files: captured in %lld ms, on disk with the index in %lld ms\n",
                static_cast<long long>(captured), static_cast<long long>(saved));

    const ClipboardItem item = feature->store().items().first();
    EXPECT_EQ(item.kind, ItemKind::files);
    // The first file with its text, then the other 4,999 as one list: three payload files.
    ASSERT_EQ(item.pasteboardTypes,
              (QList<QStringList>{{fileURL, plainText}, {u"app.vellomira.file-url-list"_s}}));
    EXPECT_EQ(files->list(itemDirectory(item.id))->size(), 3);
    const std::optional<QByteArray> list = files->read(itemDirectory(item.id) + u"/2.bin"_s);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->startsWith("file:///home/ana/Documentos/informe-1.pdf\n"));
    EXPECT_TRUE(list->endsWith("\nfile:///home/ana/Documentos/informe-4999.pdf"));
    EXPECT_EQ(list->count('\n'), 4998);
    EXPECT_EQ(files->permissions(itemDirectory(item.id) + u"/2.bin"_s), 0600);
    const std::optional<HistoryIndex> index = savedIndex();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->items, feature->store().items());
    // Well under a second here; the margin is for a sanitizer build on a machine whose every
    // core is busy (over 6 s seen at a load of 45 on eight cores). Writing each file in one step
    // took about 45 s.
    EXPECT_LT(captured, 20000);
    EXPECT_LT(saved, 20000);
}

TEST_F(OnDiskCaptureTest, ACrashBeforeTheIndexNamesACopyKeepsTheOldIndexAndDropsTheCopysFiles) {
    ASSERT_TRUE(directory.isValid());
    ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
    host.pasteboard->copy({{{plainText, "guardado"}}});
    // Taken at the next poll, then saved a second later.
    host.advance(0.5);
    host.advance(1.0);
    const QByteArray savedBytes = *files->read(environment.rootDirectory + u"/index.json"_s);
    const QUuid kept = feature->store().items().first().id;

    host.pasteboard->copy(copiedFiles(50));
    host.scheduler->advance(0.5);
    host.finishCaptures();
    ASSERT_EQ(feature->store().items().size(), 2);
    const QUuid lost = feature->store().items().first().id;
    // Its list of files, the last of its payloads.
    ASSERT_TRUE(files->exists(itemDirectory(lost) + u"/2.bin"_s));
    // The program ends here with its save pending: time no longer moves for it, so the save
    // never runs.
    const std::unique_ptr<ClipboardHistoryFeature> ended = std::move(feature);

    feature = makeFeature();
    ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
    ASSERT_EQ(feature->store().items().size(), 1);
    EXPECT_EQ(feature->store().items().first().id, kept);
    EXPECT_EQ(files->read(environment.rootDirectory + u"/index.json"_s), savedBytes);
    EXPECT_FALSE(files->exists(itemDirectory(lost)));
    EXPECT_TRUE(files->exists(itemDirectory(kept) + u"/0.bin"_s));
}

// A user who resets the program by removing its folders while it runs clears the history: what
// was kept goes from memory too, and with it what the panel shows, nothing of it comes back on
// disk, and the next copy is kept in a folder made anew. The removal is told by the watch of the
// folder, or else found by that copy.
TEST_F(OnDiskCaptureTest, AHistoryRemovedWhileItRunsIsClearedAndTheNextCopyMakesItAnew) {
    ASSERT_TRUE(directory.isValid());
    for (const bool told : {true, false}) {
        const QString program = directory.path() + u'/' + test::MemoryClipboardHost::bundle;
        QDir(program).removeRecursively();
        ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
        host.pasteboard->copy({{{plainText, "uno"}}});
        host.advance(0.5);
        host.advance(1.0);
        // Taken, its save still to come when the folder goes.
        host.pasteboard->copy({{{plainText, "dos"}}});
        host.advance(0.5);
        ASSERT_EQ(feature->store().items().size(), 2);
        int published = 0;
        const QMetaObject::Connection publishing = QObject::connect(
            feature.get(), &ClipboardHistoryFeature::storeChanged, [&] { ++published; });

        ASSERT_TRUE(QDir(program).removeRecursively());
        if (told) {
            host.paths->changed(program);
            EXPECT_TRUE(feature->store().items().isEmpty());
            EXPECT_GT(published, 0);
            host.advance(2.0);
            EXPECT_FALSE(QFileInfo::exists(environment.rootDirectory));
        }

        host.pasteboard->copy({{{plainText, "tres"}}});
        host.advance(0.5);
        host.advance(1.0);
        ASSERT_EQ(feature->store().items().size(), 1) << told;
        const std::optional<HistoryIndex> index = savedIndex();
        ASSERT_TRUE(index) << told;
        ASSERT_EQ(index->items.size(), 1) << told;
        EXPECT_EQ(index->items.first().text, u"tres"_s) << told;
        EXPECT_TRUE(files->exists(itemDirectory(index->items.first().id) + u"/0.bin"_s)) << told;
        feature->stop();
        EXPECT_EQ(savedIndex()->items.size(), 1) << told;
        QObject::disconnect(publishing);
    }
}

// Copied files as earlier versions kept them (a payload file per file) and as long lists are kept
// now (the first file, then the others as one list), from literal stores: both read back as their
// files, are written back as the same lists, and a new copy of the same files is known as the
// entry instead of becoming another.
TEST_F(OnDiskCaptureTest, StoredFileListsOfEitherFormReadAsTheFilesTheyName) {
    ASSERT_TRUE(directory.isValid());
    const QString fixture = test::fixturePath(u"ClipboardHistory/stored-file-lists"_s);
    ASSERT_TRUE(QDir().mkpath(environment.rootDirectory + u"/items"_s));
    ASSERT_TRUE(
        QFile::copy(fixture + u"/index.json"_s, environment.rootDirectory + u"/index.json"_s));
    for (const QString& id :
         QDir(fixture + u"/items"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString from = fixture + u"/items/"_s + id;
        const QString to = environment.rootDirectory + u"/items/"_s + id;
        ASSERT_TRUE(QDir().mkpath(to));
        for (const QString& name : QDir(from).entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name));
        }
    }
    ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
    ASSERT_EQ(feature->store().items().size(), 2);

    struct Case {
        const char* name;
        QUuid id;
        QByteArray stem;
    };
    const Case cases[] = {
        {"onePayloadFilePerFile", QUuid(u"3F2504E0-4F89-41D3-9A0C-0305E82C3301"_s),
         "/home/ana/Antiguos/a-"},
        {"theOthersInOneList", QUuid(u"7C9E6679-7425-40DE-944B-E07FC1F90AE7"_s),
         "/home/ana/Nuevos/b-"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QList<QUrl> urls;
        QByteArray uriList;
        QByteArray paths;
        std::vector<Pasteboard::Item> copy;
        for (int i = 0; i < 20; ++i) {
            const QByteArray path =
                row.stem + QByteArray(i < 10 ? "0" : "") + QByteArray::number(i) + ".txt";
            urls.append(QUrl::fromLocalFile(QString::fromUtf8(path)));
            uriList += "file://" + path + "\r\n";
            paths += (i > 0 ? "\n" : "") + path;
            copy.push_back({{fileURL, "file://" + path}});
        }
        EXPECT_EQ(feature->previewURLs(row.id).toList(), urls);

        std::optional<ChooseOutcome> outcome;
        feature->choose({row.id}, false, false, std::nullopt,
                        [&](ChooseOutcome answer) { outcome = answer; });
        host.settle();
        EXPECT_EQ(outcome, ChooseOutcome::copied);
        std::map<QString, QByteArray> written;
        for (auto& [format, data] : PasteboardTypes::formats(host.pasteboard->contents())) {
            written[format] = data;
        }
        EXPECT_EQ(written[u"text/uri-list"_s], uriList);
        EXPECT_EQ(written[u"text/plain"_s], paths);

        host.pasteboard->copy(std::move(copy));
        host.scheduler->advance(0.5);
        host.finishCaptures();
        EXPECT_EQ(feature->store().items().size(), 2);
        EXPECT_EQ(feature->store().items().first().id, row.id);
    }
}

} // namespace
} // namespace vellomira
