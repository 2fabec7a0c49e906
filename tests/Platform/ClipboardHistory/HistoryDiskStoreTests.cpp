#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Linux/InotifyPathWatcher.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Platform/ClipboardHistory/CipherError.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"
#include "Platform/ClipboardHistory/HistoryDiskStore.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"
#include "Support/CaseName.h"
#include "Support/Fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::MemoryClipboardHost;
using namespace Qt::StringLiterals;

const QString root = MemoryClipboardHost::root;

ClipboardItem itemWith(QList<QStringList> types, bool isPrivate = false) {
    ClipboardItem::Fields fields;
    fields.id = QUuid::createUuid();
    fields.kind = ItemKind::text;
    fields.isPrivate = isPrivate;
    fields.text = QStringLiteral("x");
    fields.fingerprint = QString(64, QLatin1Char('a'));
    fields.pasteboardTypes = std::move(types);
    return ClipboardItem::make(std::move(fields));
}

QList<PasteboardItem> threeTypes() {
    return {{{QStringLiteral("public.utf8-plain-text"), "plain"},
             {QStringLiteral("public.rtf"), "{\\rtf1 rich}"},
             {QStringLiteral("public.html"), "<b>html</b>"}}};
}

QList<QStringList> typesOf(const QList<PasteboardItem>& items) {
    QList<QStringList> types;
    for (const PasteboardItem& item : items) {
        QStringList itemTypes;
        for (const PasteboardRepresentation& representation : item) {
            itemTypes.append(representation.type);
        }
        types.append(itemTypes);
    }
    return types;
}

struct HistoryDiskStoreTest : ::testing::Test {
    MemoryClipboardHost host;
    std::shared_ptr<KeychainKeyProvider> keys =
        std::make_shared<KeychainKeyProvider>(host.secrets, MemoryClipboardHost::bundle);
    HistoryDiskStore store{root, PrivateItemCipher(keys), services()};
    HistoryIndex saved = HistoryIndex();

    HistoryDiskStore::Services services() const {
        return {host.files, host.scheduler, host.clock, host.queues, host.paths};
    }

    void SetUp() override {
        store.indexSource = [this] { return saved; };
    }

    std::optional<QByteArray> indexFile() const {
        return host.files->read(root + u"/index.json"_s);
    }
    QString uuid(const ClipboardItem& item) const {
        return QString::fromLatin1(HistoryCoding::uuidText(item.id));
    }

    DiskStoreError::Kind errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const DiskStoreError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no DiskStoreError thrown";
        return DiskStoreError::Kind::missingBlob;
    }
};

TEST_F(HistoryDiskStoreTest, StartingOnNothingMakesPrivateFoldersAndNoIndex) {
    host.files->putDirectory(root, 0755);
    const HistoryIndex index = store.start();
    EXPECT_EQ(index, HistoryIndex());
    for (const QString& path : {root, root + u"/items"_s, root + u"/thumbs"_s}) {
        EXPECT_EQ(host.files->permissions(path), 0700) << path.toStdString();
    }
    EXPECT_FALSE(indexFile());
}

TEST_F(HistoryDiskStoreTest, OpeningExistingCreatesNothing) {
    EXPECT_EQ(HistoryDiskStore::openExisting(root, PrivateItemCipher(keys), services()), nullptr);
    EXPECT_FALSE(host.files->exists(root));
    host.files->putDirectory(root);
    EXPECT_NE(HistoryDiskStore::openExisting(root, PrivateItemCipher(keys), services()), nullptr);
}

TEST_F(HistoryDiskStoreTest, TheSavedIndexReadsAndWritesBackByteForByte) {
    const QByteArray fixture =
        test::readFixture(QStringLiteral("ClipboardHistory/history-index.json"));
    host.files->putFile(root + u"/index.json"_s, fixture);
    saved = store.start();
    EXPECT_EQ(saved.items.size(), 4);
    store.markDirty();
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(indexFile(), fixture);
    EXPECT_EQ(host.files->permissions(root + u"/index.json"_s), 0600);
}

struct VersionCase {
    const char* name;
    QByteArray document;
    bool refused;
};

class IndexVersionTest : public HistoryDiskStoreTest,
                         public ::testing::WithParamInterface<VersionCase> {};

TEST_P(IndexVersionTest, OnlyANewerVersionIsRefusedAndLeftInPlace) {
    host.files->putFile(root + u"/index.json"_s, GetParam().document);
    if (GetParam().refused) {
        EXPECT_EQ(errorOf([&] { store.start(); }), DiskStoreError::Kind::newerIndex);
        EXPECT_EQ(indexFile(), GetParam().document);
        EXPECT_EQ(host.files->list(root)->filter(u"corrupt"_s).size(), 0);
    } else {
        EXPECT_NO_THROW(store.start());
        EXPECT_EQ(indexFile(), GetParam().document);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, IndexVersionTest,
    ::testing::Values(VersionCase{"two", R"({"version":2,"items":[],"lists":[]})", true},
                      VersionCase{"twoAndUnreadableRest", R"({"version":7,"items":"?"})", true},
                      VersionCase{"one", R"({"version":1,"items":[],"lists":[]})", false},
                      VersionCase{"zero", R"({"version":0,"items":[],"lists":[]})", false}),
    test::CaseName());

TEST_F(HistoryDiskStoreTest, ADamagedIndexIsSetAsideAndItsPayloadsSurviveUntilPurged) {
    host.clock->setNow(Date::fromUnixSeconds(1767600000.75));
    const ClipboardItem item = itemWith({{u"public.utf8-plain-text"_s}});
    host.files->putFile(root + u"/items/"_s + uuid(item) + u"/0.bin"_s, "kept");
    host.files->putFile(root + u"/index.corrupt-1767600000.json"_s, "older");
    host.files->putFile(root + u"/index.json"_s, "not json");

    EXPECT_EQ(store.start(), HistoryIndex());
    EXPECT_FALSE(indexFile());
    EXPECT_EQ(host.files->read(root + u"/index.corrupt-1767600000.json"_s), "older");
    EXPECT_EQ(host.files->read(root + u"/index.corrupt-1767600000-1.json"_s), "not json");

    // Later starts leave the payloads alone while a set-aside index exists.
    HistoryDiskStore later{root, PrivateItemCipher(keys), services()};
    later.start();
    EXPECT_TRUE(host.files->exists(root + u"/items/"_s + uuid(item) + u"/0.bin"_s));

    later.purge({});
    EXPECT_FALSE(host.files->exists(root + u"/items/"_s + uuid(item)));
    EXPECT_EQ(host.files->list(root)->filter(u"corrupt"_s).size(), 0);
}

TEST_F(HistoryDiskStoreTest, StartRemovesFilesOfItemsTheIndexDoesNotName) {
    const ClipboardItem listed = itemWith({{u"public.utf8-plain-text"_s}});
    const ClipboardItem unlisted = itemWith({{u"public.utf8-plain-text"_s}});
    const ClipboardItem keptByCaller = itemWith({{u"public.utf8-plain-text"_s}});
    host.files->putFile(root + u"/index.json"_s, HistoryIndex::make({listed}, {}).encoded());
    for (const ClipboardItem* item : {&listed, &unlisted, &keptByCaller}) {
        host.files->putFile(root + u"/items/"_s + uuid(*item) + u"/0.bin"_s, "x");
        host.files->putFile(root + u"/thumbs/"_s + uuid(*item) + u".png"_s, "png");
    }
    host.files->putFile(root + u"/items/notes.txt"_s, "stray");
    host.files->putFile(root + u"/thumbs/stray.png"_s, "stray");

    store.start({keptByCaller.id});
    EXPECT_TRUE(host.files->exists(root + u"/items/"_s + uuid(listed)));
    EXPECT_TRUE(host.files->exists(root + u"/items/"_s + uuid(keptByCaller)));
    EXPECT_FALSE(host.files->exists(root + u"/items/"_s + uuid(unlisted)));
    EXPECT_FALSE(host.files->exists(root + u"/items/notes.txt"_s));
    EXPECT_EQ(host.files->list(root + u"/thumbs"_s)->size(), 2);
}

TEST_F(HistoryDiskStoreTest, ABurstOfChangesIsOneWriteAboutASecondAfterTheFirst) {
    store.start();
    store.markDirty();
    host.advance(0.1);
    store.markDirty();
    host.advance(0.1);
    store.markDirty();
    host.advance(0.7);
    EXPECT_FALSE(indexFile());
    host.advance(0.1);
    EXPECT_EQ(indexFile(), HistoryIndex().encoded());
    const int writes = host.files->writeCount();

    // A change while that write still waits on its queue is saved by a write of its own.
    saved = HistoryIndex::make({itemWith({})}, {});
    store.markDirty();
    host.advance(1.0);
    EXPECT_EQ(host.files->writeCount(), writes + 1);
    EXPECT_EQ(indexFile(), saved.encoded());
}

TEST_F(HistoryDiskStoreTest, WritesNeverRunOnTheCallersThread) {
    store.start();
    store.markDirty();
    host.scheduler->advance(1.0);
    EXPECT_FALSE(indexFile());
    EXPECT_EQ(host.queues->queue(HistoryDiskStore::writeQueueLabel)->pendingCount(), 1);
    host.settle();
    EXPECT_TRUE(indexFile());
}

TEST_F(HistoryDiskStoreTest, FlushWritesAtOnceAndCancelsThePendingSave) {
    store.start();
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(indexFile());

    store.markDirty();
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(indexFile());
    EXPECT_EQ(host.scheduler->activeTimerCount(), 0);
    EXPECT_FALSE(store.isDirty());
}

TEST_F(HistoryDiskStoreTest, AFailedSaveIsReportedOnceAndStaysPending) {
    store.start();
    int failures = 0;
    store.onWriteFailure = [&] { ++failures; };
    host.files->setFull(true);
    store.markDirty();
    host.advance(1.0);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(store.isDirty());
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(failures, 1);

    host.files->setFull(false);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(indexFile());
}

TEST_F(HistoryDiskStoreTest, ASaveThatFoundNoFreeDescriptorIsTriedAgainUntilTheyAreBack) {
    store.start();
    int failures = 0;
    store.onWriteFailure = [&] { ++failures; };
    host.files->setOutOfDescriptors(true);
    store.markDirty();
    host.advance(1.0);
    for (int retry = 0; retry < 3; ++retry) {
        host.advance(HistoryDiskStore::descriptorRetryDelay);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(indexFile());

    host.files->setOutOfDescriptors(false);
    host.advance(HistoryDiskStore::descriptorRetryDelay);
    EXPECT_TRUE(indexFile());
    EXPECT_FALSE(store.isDirty());
    EXPECT_EQ(failures, 0);

    // Descriptors that never come back make it a failure like any other, reported once.
    host.files->setOutOfDescriptors(true);
    store.markDirty();
    host.advance(1.0);
    for (int retry = 0; retry <= HistoryDiskStore::descriptorRetries + 1; ++retry) {
        host.advance(HistoryDiskStore::descriptorRetryDelay);
    }
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(store.isDirty());
}

TEST_F(HistoryDiskStoreTest, FilesOfRemovedItemsGoOnlyOnceTheIndexWithoutThemIsOnDisk) {
    store.start();
    const ClipboardItem item = itemWith({{u"public.utf8-plain-text"_s}});
    store.writeItem(item, {{{QStringLiteral("public.utf8-plain-text"), "x"}}});
    const QString directory = root + u"/items/"_s + uuid(item);

    store.markDirty();
    store.deleteItemsOnceSaved({item.id});
    host.scheduler->advance(1.0);
    EXPECT_TRUE(host.files->exists(directory)) << "write issued but not done";
    host.files->setFull(true);
    host.settle();
    EXPECT_TRUE(host.files->exists(directory)) << "the write failed";
    host.files->setFull(false);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(host.files->exists(directory));

    // With nothing pending the index on disk already lacks them.
    const ClipboardItem other = itemWith({{u"public.utf8-plain-text"_s}});
    store.writeItem(other, {{{QStringLiteral("public.utf8-plain-text"), "y"}}});
    store.deleteItemsOnceSaved({other.id});
    EXPECT_FALSE(host.files->exists(root + u"/items/"_s + uuid(other)));
}

TEST_F(HistoryDiskStoreTest, PayloadsAreNumberedThroughAllItemsAndReadBackSelectively) {
    store.start();
    QList<PasteboardItem> items = threeTypes();
    items.append({{QStringLiteral("public.file-url"), "file:///tmp/a"}});
    const ClipboardItem item = itemWith(typesOf(items));
    store.writeItem(item, items);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(host.files->permissions(root + u"/items/"_s + uuid(item) + u"/"_s +
                                          QString::number(n) + u".bin"_s),
                  0600);
    }
    EXPECT_EQ(store.readItem(item), items);

    const QList<PasteboardItem> rtfOnly = store.readItem(item, QSet<QString>{u"public.rtf"_s});
    ASSERT_EQ(rtfOnly.size(), 2);
    EXPECT_EQ(rtfOnly[0], PasteboardItem({{QStringLiteral("public.rtf"), "{\\rtf1 rich}"}}));
    EXPECT_TRUE(rtfOnly[1].isEmpty());

    host.files->remove(root + u"/items/"_s + uuid(item) + u"/3.bin"_s);
    EXPECT_EQ(errorOf([&] { store.readItem(item); }), DiskStoreError::Kind::missingBlob);
}

// An entry stored a file per copied file by earlier versions takes long to read: a read given
// up, as the program ends, stops between two files and gives nothing back.
TEST_F(HistoryDiskStoreTest, AReadGivenUpStopsBetweenTwoFiles) {
    store.start();
    QList<PasteboardItem> items;
    for (int i = 0; i < 5; ++i) {
        items.append({{QStringLiteral("public.file-url"), "file:///tmp/" + QByteArray::number(i)}});
    }
    const ClipboardItem item = itemWith(typesOf(items));
    store.writeItem(item, items);
    const QString directory = store.itemDirectory(item.id);
    for (const int givenUpAfter : {0, 2}) {
        SCOPED_TRACE(givenUpAfter);
        int asked = 0;
        EXPECT_EQ(errorOf([&] {
                      HistoryDiskStore::readPayload(*host.files, directory, nullptr,
                                                    item.pasteboardTypes, std::nullopt,
                                                    [&] { return ++asked > givenUpAfter; });
                  }),
                  DiskStoreError::Kind::missingBlob);
        EXPECT_EQ(asked, givenUpAfter + 1);
    }
    EXPECT_EQ(HistoryDiskStore::readPayload(*host.files, directory, nullptr, item.pasteboardTypes,
                                            std::nullopt, [] { return false; }),
              items);
}

// Payload files are written unsynced: every way an index reaches the disk must sync them first,
// or a power cut could leave the index naming files cut short.
struct IndexWriteCase {
    const char* name;
    std::function<bool(HistoryDiskStore&, MemoryClipboardHost&, const HistoryIndex&)> write;
};

class IndexAfterPayloadsTest : public HistoryDiskStoreTest,
                               public ::testing::WithParamInterface<IndexWriteCase> {};

TEST_P(IndexAfterPayloadsTest, APowerCutAfterTheIndexKeepsEveryPayloadItNames) {
    store.start();
    const QList<PasteboardItem> items = threeTypes();
    const ClipboardItem item = itemWith(typesOf(items));
    store.writeItem(item, items);
    saved = HistoryIndex::make({item}, {});
    ASSERT_TRUE(GetParam().write(store, host, saved));

    host.files->loseUnsyncedWrites();
    EXPECT_EQ(indexFile(), saved.encoded());
    EXPECT_EQ(store.readItem(item), items);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, IndexAfterPayloadsTest,
    ::testing::Values(
        IndexWriteCase{"save",
                       [](HistoryDiskStore& disk, MemoryClipboardHost& host, const HistoryIndex&) {
                           disk.markDirty();
                           host.advance(1.0);
                           return !disk.isDirty();
                       }},
        IndexWriteCase{"flush",
                       [](HistoryDiskStore& disk, MemoryClipboardHost&, const HistoryIndex&) {
                           disk.markDirty();
                           return disk.flush();
                       }},
        IndexWriteCase{"write", [](HistoryDiskStore& disk, MemoryClipboardHost&,
                                   const HistoryIndex& index) { return disk.write(index); }}),
    test::CaseName());

TEST_F(HistoryDiskStoreTest, PayloadsAreSyncedOnceAndAgainAfterAFailedSync) {
    // A store whose changes could not be saved leaves payloads unsynced for the next one.
    const QList<PasteboardItem> items = threeTypes();
    const ClipboardItem earlier = itemWith(typesOf(items));
    {
        HistoryDiskStore first{root, PrivateItemCipher(keys), services()};
        first.start();
        first.writeItem(earlier, items);
    }
    store.start({earlier.id});
    saved = HistoryIndex::make({earlier}, {});
    store.markDirty();
    host.advance(1.0);
    const int syncs = host.files->syncCount();
    EXPECT_EQ(syncs, 1);

    // Changes that write no payload cost no sync.
    store.markDirty();
    host.advance(1.0);
    EXPECT_EQ(host.files->syncCount(), syncs);

    const ClipboardItem item = itemWith(typesOf(items));
    store.writeItem(item, items);
    saved = HistoryIndex::make({item, earlier}, {});
    host.files->failUnder(root);
    store.markDirty();
    host.advance(1.0);
    EXPECT_TRUE(store.isDirty());
    host.files->stopFailing();
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(host.files->syncCount(), syncs + 1);

    host.files->loseUnsyncedWrites();
    EXPECT_EQ(indexFile(), saved.encoded());
    EXPECT_EQ(store.readItem(item), items);
    EXPECT_EQ(store.readItem(earlier), items);
}

TEST_F(HistoryDiskStoreTest, PrivatePayloadsAreSealedAndNeedTheKey) {
    store.start();
    const QList<PasteboardItem> items = threeTypes();
    const ClipboardItem item = itemWith(typesOf(items), true);
    store.writeItem(item, items);
    for (int n = 0; n < 3; ++n) {
        const auto sealed = host.files->read(root + u"/items/"_s + uuid(item) + u"/"_s +
                                             QString::number(n) + u".bin"_s);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), items[0][n].data.size() + 28);
        EXPECT_FALSE(sealed->contains(items[0][n].data));
    }
    EXPECT_EQ(store.readItem(item), items);

    host.secrets->removeItem(MemoryClipboardHost::keyService, MemoryClipboardHost::keyAccount);
    HistoryDiskStore later{root,
                           PrivateItemCipher(std::make_shared<KeychainKeyProvider>(
                               host.secrets, MemoryClipboardHost::bundle)),
                           services()};
    EXPECT_EQ(errorOf([&] { later.readItem(item); }), DiskStoreError::Kind::keyUnavailable);

    host.files->putFile(root + u"/items/"_s + uuid(item) + u"/0.bin"_s, QByteArray(40, 'x'));
    EXPECT_THROW(store.readItem(item), CipherError);
}

TEST_F(HistoryDiskStoreTest, AFailedItemWriteLeavesNothingBehind) {
    store.start();
    const QList<PasteboardItem> items = threeTypes();
    const ClipboardItem item = itemWith(typesOf(items));
    host.files->failUnder(root + u"/items/"_s + uuid(item) + u"/2.bin"_s);
    EXPECT_THROW(store.writeItem(item, items), HistoryFileError);
    host.files->stopFailing();
    EXPECT_FALSE(host.files->exists(root + u"/items/"_s + uuid(item)));

    // A key that may not be made is a cipher failure, reported as the missing key.
    HistoryDiskStore refusing{root, PrivateItemCipher(keys, [] { return false; }), services()};
    const ClipboardItem secret = itemWith(typesOf(items), true);
    EXPECT_EQ(errorOf([&] { refusing.writeItem(secret, items); }),
              DiskStoreError::Kind::keyUnavailable);
    EXPECT_FALSE(host.files->exists(root + u"/items/"_s + uuid(secret)));
    EXPECT_FALSE(host.key());
}

TEST_F(HistoryDiskStoreTest, UnreadableIndexAndUnmakeableFoldersFailTheStart) {
    // Something stands at the index's path that cannot be read as a file.
    host.files->putDirectory(root + u"/index.json"_s);
    EXPECT_EQ(errorOf([&] { store.start(); }), DiskStoreError::Kind::unreadableIndex);

    HistoryDiskStore elsewhere{u"/locked/history"_s, PrivateItemCipher(keys), services()};
    host.files->failUnder(u"/locked"_s);
    EXPECT_THROW(elsewhere.start(), HistoryFileError);
}

TEST_F(HistoryDiskStoreTest, DeletingWhatDoesNotExistDoesNothing) {
    store.start();
    const QStringList before = host.files->paths();
    store.deleteItems({QUuid::createUuid()});
    EXPECT_EQ(host.files->paths(), before);
}

// A store over a real folder, as the program keeps it, told by the real watcher of its folder,
// with one entry saved and a second one's save still to come.
struct StoreOnDisk {
    MemoryClipboardHost host;
    QTemporaryDir directory;
    QString program = directory.path() + u"/app.vellomira"_s;
    QString folder = program + u"/ClipboardHistory"_s;
    std::shared_ptr<PosixFileSystem> files = std::make_shared<PosixFileSystem>();
    std::shared_ptr<InotifyPathWatcher> watcher =
        std::make_shared<InotifyPathWatcher>(*host.scheduler);
    HistoryDiskStore store{folder,
                           PrivateItemCipher(std::make_shared<KeychainKeyProvider>(
                               host.secrets, MemoryClipboardHost::bundle)),
                           {files, host.scheduler, host.clock, host.queues, watcher}};
    HistoryIndex saved;
    int removals = 0;

    StoreOnDisk() {
        store.indexSource = [this] { return saved; };
        store.onFolderRemoved = [this] { ++removals; };
        store.start();
        keep(u"uno"_s);
        host.advance(HistoryDiskStore::saveDelay);
        keep(u"dos"_s);
    }

    // A copy of `text`: its file written, and the index that names it to be saved.
    void keep(const QString& text) {
        ClipboardItem item = itemWith({{u"public.utf8-plain-text"_s}});
        store.writeItem(item, {{{u"public.utf8-plain-text"_s, text.toUtf8()}}});
        QList<ClipboardItem> items = saved.items;
        items.prepend(item);
        saved = HistoryIndex::make(items, {});
        store.markDirty();
    }

    // The texts of the saved index at `at`, or nothing when there is none.
    std::optional<int> savedEntries(const QString& at) const {
        const std::optional<QByteArray> bytes = files->read(at + u"/index.json"_s);
        return bytes ? std::optional(int(HistoryIndex::decoded(*bytes).items.size()))
                     : std::nullopt;
    }
};

// A user who resets the program by removing its folders while it runs has cleared the history:
// the store forgets what it had yet to save, writes nothing of it back, whether the removal is
// told or found by the save, and into no folder that took the history's place; started again,
// it keeps the next copies in a folder made anew.
TEST(HistoryFolderRemovalTest, WhatTheUserRemovedIsNeverWrittenBack) {
    const struct {
        const char* name;
        std::function<void(StoreOnDisk&)> change;
        bool told;
    } cases[] = {
        {"removed with the program's folder, and told",
         [](StoreOnDisk& s) { EXPECT_TRUE(QDir(s.program).removeRecursively()); }, true},
        {"removed, and found by the save before it is told",
         [](StoreOnDisk& s) { EXPECT_TRUE(QDir(s.program).removeRecursively()); }, false},
        {"moved away with the program's folder",
         [](StoreOnDisk& s) { EXPECT_TRUE(QDir().rename(s.program, s.program + u".old"_s)); },
         true},
        {"removed and made anew by another program",
         [](StoreOnDisk& s) {
             EXPECT_TRUE(QDir(s.program).removeRecursively());
             EXPECT_TRUE(QDir().mkpath(s.folder));
         },
         false},
    };
    for (const auto& c : cases) {
        StoreOnDisk s;
        ASSERT_EQ(s.savedEntries(s.folder), 1) << c.name;
        c.change(s);
        if (c.told) {
            QDeadlineTimer deadline(120000);
            while (s.removals == 0 && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        s.host.advance(HistoryDiskStore::saveDelay);
        EXPECT_EQ(s.removals, 1) << c.name;
        EXPECT_FALSE(s.store.isStarted()) << c.name;
        EXPECT_TRUE(s.store.flush()) << c.name;
        s.keep(u"tres"_s);
        EXPECT_TRUE(s.store.flush()) << c.name;
        EXPECT_EQ(s.savedEntries(s.folder), std::nullopt) << c.name;
        if (QFileInfo::exists(s.program + u".old"_s)) {
            EXPECT_EQ(s.savedEntries(s.program + u".old/ClipboardHistory"_s), 1) << c.name;
        }

        EXPECT_EQ(s.store.start(), HistoryIndex()) << c.name;
        s.saved = HistoryIndex();
        s.keep(u"cuatro"_s);
        s.host.advance(HistoryDiskStore::saveDelay);
        EXPECT_EQ(s.savedEntries(s.folder), 1) << c.name;
        EXPECT_TRUE(s.store.isStarted()) << c.name;
    }
}

} // namespace
} // namespace vellomira
