#include "Core/FeatureController.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/SecretServiceStore.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"
#include "Platform/ClipboardHistory/FeatureTestFixture.h"
#include "Support/DeepNesting.h"
#include "Support/HostileFiles.h"
#include "Support/PrivateKeyring.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const QString prefix = u"vellomira.features.clipboard-history."_s;

ClipboardItem savedItem(const QString& text, Date date) {
    ClipboardItem::Fields fields;
    fields.id = QUuid::createUuid();
    fields.kind = ItemKind::text;
    fields.text = text;
    fields.copiedAt = date;
    fields.fingerprint = QString::number(qHash(text)).rightJustified(64, u'0');
    fields.pasteboardTypes = {{u"public.utf8-plain-text"_s}};
    return ClipboardItem::make(std::move(fields));
}

struct ClipboardHistoryFeatureTest : test::FeatureTest {
    // An earlier run's history of `n` texts, newest first, each with its payload file.
    QList<ClipboardItem> putHistory(int n) {
        QList<ClipboardItem> items;
        for (int i = 0; i < n; ++i) {
            items.append(savedItem(u"texto %1"_s.arg(i), host.clock->now().addingSeconds(-i)));
            host.files->putFile(itemDirectory(items.last().id) + u"/0.bin"_s, "x");
        }
        putIndex(items);
        return items;
    }
};

TEST_F(ClipboardHistoryFeatureTest, DescribesItselfToTheFramework) {
    const FeatureDescriptor descriptor = feature->descriptor();
    EXPECT_EQ(descriptor.id, u"clipboard-history"_s);
    EXPECT_EQ(descriptor.name, u"Historial del portapapeles"_s);
    EXPECT_EQ(descriptor.description, u"Guarda lo que copias para buscarlo y pegarlo después."_s);
    EXPECT_FALSE(descriptor.requiresAccessibility);
}

TEST_F(ClipboardHistoryFeatureTest, ConstructionTouchesNothingOutside) {
    EXPECT_EQ(host.files->paths(),
              QStringList({u"/run"_s, u"/run/user"_s, test::MemoryClipboardHost::temporary}));
    EXPECT_EQ(host.secrets->readCount(), 0);
    EXPECT_EQ(host.hotKeys->registrationCount(), 0);
    EXPECT_EQ(host.pasteboard->dataReadCount(), 0);
}

TEST_F(ClipboardHistoryFeatureTest, StartLoadsTheHistoryAndASecondStartChangesNothing) {
    const QList<ClipboardItem> items = putHistory(2);
    startFeature();
    EXPECT_EQ(feature->store().items(), items);
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::registered());
    EXPECT_TRUE(host.hotKeys->isRegistered(9, 6));

    feature->start(QUuid::createUuid());
    EXPECT_EQ(feature->runID(), run);
    EXPECT_EQ(host.hotKeys->registrationCount(), 1);
}

TEST_F(ClipboardHistoryFeatureTest, AFailedStartLeavesItStoppedUntilAStartSucceeds) {
    host.files->putFile(root + u"/index.json"_s, R"({"version":2})");
    try {
        feature->start(run);
        ADD_FAILURE() << "the start did not fail";
    } catch (const DiskStoreError& error) {
        EXPECT_EQ(error.kind(), DiskStoreError::Kind::newerIndex);
    }
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(feature->disk(), nullptr);
    EXPECT_EQ(feature->monitor(), nullptr);
    EXPECT_FALSE(feature->runID());
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::none());
    EXPECT_EQ(host.hotKeys->registrationCount(), 0);

    host.files->remove(root + u"/index.json"_s);
    startFeature();
}

TEST_F(ClipboardHistoryFeatureTest, ADeeplyNestedIndexIsSetAsideAndTheUtilityStarts) {
    putHistory(1);
    host.files->putFile(root + u"/index.json"_s, test::deeplyNestedJson());
    EXPECT_EXIT(
        {
            feature->start(run);
            const QStringList names = host.files->list(root).value_or(QStringList());
            const bool setAside =
                !names.contains(u"index.json"_s) &&
                names.filter(QRegularExpression(u"^index\\.corrupt-\\d+\\.json$"_s)).size() == 1;
            std::exit(feature->isRunning() && count() == 0 && setAside ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardHistoryFeatureTest, AWriteOfTheIndexCutShortByACrashLeavesNothingAfterAStart) {
    const QList<ClipboardItem> items = putHistory(2);
    const QString leftover = host.files->putInterruptedWrite(
        root + u"/index.json"_s, HistoryIndex::make(items, {}).encoded());
    startFeature();
    EXPECT_FALSE(host.files->exists(leftover));
    EXPECT_EQ(feature->store().items(), items);
    EXPECT_EQ(host.files->list(root), QStringList({u"index.json"_s, u"items"_s, u"thumbs"_s}));
}

// The utility as the program runs it: switched on by the user, started by the controller.
struct SwitchedOnTest : ClipboardHistoryFeatureTest {
    std::unique_ptr<FeatureController> controller;

    std::optional<FeatureState> switchOn() {
        if (!controller) {
            // The controller shares the fixture's feature without owning it.
            controller = std::make_unique<FeatureController>(
                FeatureRegistry(
                    {std::shared_ptr<VellomiraFeature>(feature.get(), [](VellomiraFeature*) {})}),
                preferences);
        }
        controller->setEnabled(true, ClipboardHistoryFeature::featureID,
                               AccessibilityPermission::granted);
        return controller->state(ClipboardHistoryFeature::featureID);
    }
    // Quits and launches the program again over the same disk, keychain and settings.
    void relaunch() {
        if (controller) {
            controller->stopAll();
        }
        controller.reset();
        feature = makeFeature();
    }
};

TEST_F(SwitchedOnTest, AHotKeyTakenByAnotherApplicationLeavesTheUtilityRunning) {
    host.hotKeys->occupy(9, 6);
    EXPECT_EQ(switchOn(), FeatureState::running);
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::occupied());
    copyText(u"uno"_s);
    EXPECT_EQ(count(), 1);
}

TEST_F(SwitchedOnTest, PrivateEntriesAreAvailableWhenTheirKeyCanBeRead) {
    feature->update([](ClipboardHistorySettings& s) { s.ignorePrivate = false; });
    ASSERT_EQ(switchOn(), FeatureState::running);
    copyPrivateText(u"secreto"_s);
    const QByteArray key = *host.key();

    // The keychain cannot be read while the utility starts: its entries are unavailable.
    relaunch();
    host.secrets->setFailing(true);
    ASSERT_EQ(switchOn(), FeatureState::running);
    EXPECT_FALSE(feature->privateItemsAvailable());
    host.secrets->setFailing(false);

    relaunch();
    ASSERT_EQ(switchOn(), FeatureState::running);
    EXPECT_TRUE(feature->privateItemsAvailable());
    EXPECT_EQ(host.key(), key);
    EXPECT_TRUE(top().isPrivate);
}

// The keyring comes up, or is unlocked, while the utility runs: the private entries are
// available again once the panel opens or one of them is used, not only after a restart.
TEST_F(SwitchedOnTest, PrivateEntriesFollowAKeyringThatBecomesUsable) {
    feature->update([](ClipboardHistorySettings& s) { s.ignorePrivate = false; });
    ASSERT_EQ(switchOn(), FeatureState::running);
    copyPrivateText(u"secreto"_s);
    const QUuid secret = top().id;
    struct Case {
        const char* name;
        std::function<void(SwitchedOnTest&)> use;
    };
    const Case cases[] = {
        {"thePanelOpens",
         [](SwitchedOnTest& t) {
             t.feature->notePanelOpened();
             t.host.settle();
         }},
        {"theEntryIsCopied",
         [&](SwitchedOnTest& t) {
             std::optional<ChooseOutcome> outcome;
             t.feature->choose({secret}, false, false, std::nullopt,
                               [&](ChooseOutcome answer) { outcome = answer; });
             t.host.settle();
             EXPECT_EQ(outcome, ChooseOutcome::copied);
         }},
        {"theEntryIsRevealed",
         [&](SwitchedOnTest& t) { EXPECT_EQ(t.feature->revealedText(secret), u"secreto"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        host.secrets->setFailing(true);
        ASSERT_EQ(switchOn(), FeatureState::running);
        EXPECT_FALSE(feature->privateItemsAvailable());
        // Still locked when the panel opens: they stay unavailable.
        feature->notePanelOpened();
        host.settle();
        EXPECT_FALSE(feature->privateItemsAvailable());

        host.secrets->setFailing(false);
        int changes = 0;
        QObject::connect(feature.get(), &ClipboardHistoryFeature::privateItemsAvailableChanged,
                         [&] { ++changes; });
        c.use(*this);
        EXPECT_TRUE(feature->privateItemsAvailable());
        EXPECT_EQ(changes, 1);
    }
}

// The desktop's keyring (GNOME Keyring, on a bus of the case's own) is locked when the first
// private copy comes, before any key was made: once the user unlocks it, the panel's next opening
// finds private copies possible again, and the key is made with the next one, not before.
struct PrivateEntriesOnTheDesktopKeyringTest : test::FeatureTest {};

TEST_F(PrivateEntriesOnTheDesktopKeyringTest, AKeyringUnlockedBeforeItsFirstKeyIsFollowed) {
    test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.hasBus());
    ASSERT_TRUE(keyring.startKeyringAndWait())
        << keyring.keyring().readAllStandardError().toStdString();
    ASSERT_TRUE(keyring.lock());
    ClipboardHistoryHosts hosts = host.hosts();
    const auto store = std::make_shared<SecretServiceStore>();
    hosts.secrets = store;
    feature = std::make_unique<ClipboardHistoryFeature>(
        preferences, ClipboardHistoryEnvironment::live(hosts), [](const QUuid&) {});
    feature->update([](ClipboardHistorySettings& s) { s.ignorePrivate = false; });
    startFeature();
    const auto key = [&] {
        return store
            ->read(test::MemoryClipboardHost::keyService, test::MemoryClipboardHost::keyAccount)
            .status;
    };

    copyPrivateText(u"secreto"_s);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(feature->privateItemsAvailable());
    feature->notePanelOpened();
    host.settle();
    EXPECT_FALSE(feature->privateItemsAvailable());

    ASSERT_TRUE(keyring.unlock());
    feature->notePanelOpened();
    host.settle();
    EXPECT_TRUE(feature->privateItemsAvailable());
    EXPECT_EQ(key(), SecretStore::ReadStatus::missing);

    copyPrivateText(u"secreto"_s);
    ASSERT_EQ(count(), 1);
    EXPECT_TRUE(top().isPrivate);
    EXPECT_EQ(key(), SecretStore::ReadStatus::found);
    feature->stop();
}

TEST_F(SwitchedOnTest, ADamagedIndexThatCannotBeSetAsideFailsTheStartAndStaysUntouched) {
    const QByteArray damaged = "{\"version\": 1, \"items\": [";
    host.files->putFile(root + u"/index.json"_s, damaged);
    const auto seconds = static_cast<qint64>(host.clock->now().unixSeconds());
    host.files->failUnder(root + u"/index.corrupt-"_s + QString::number(seconds) + u".json"_s);
    EXPECT_EQ(switchOn(), FeatureState::failed);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(host.files->read(root + u"/index.json"_s), damaged);
    EXPECT_EQ(host.files->list(root), QStringList({u"index.json"_s, u"items"_s, u"thumbs"_s}));
}

TEST_F(SwitchedOnTest, APipeADeviceOrAHugeFileAtTheIndexIsSetAsideAndTheUtilityStarts) {
    std::vector<test::HostileFile> cases = test::hostileFiles();
    cases.push_back({"Huge", [](const QString& at) {
                         return test::makeSparseFile(at, HistoryDiskStore::maximumIndexBytes + 1);
                     }});
    for (const test::HostileFile& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        QTemporaryDir data;
        QTemporaryDir temporary;
        ClipboardHistoryHosts hosts = host.hosts();
        hosts.files = std::make_shared<PosixFileSystem>();
        hosts.directories = std::make_shared<MemoryAppDirectories>(data.path(), temporary.path());
        const ClipboardHistoryEnvironment environment = ClipboardHistoryEnvironment::live(hosts);
        const QString history = environment.rootDirectory;
        // The payloads of the history the index named, which the user may still want back.
        const QString payload = history + u"/items/3F2504E0-4F89-11D3-9A0C-0305E82C3301/0.bin"_s;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(payload).absolutePath()));
        QFile payloadFile(payload);
        ASSERT_TRUE(payloadFile.open(QIODevice::WriteOnly));
        payloadFile.close();
        ASSERT_TRUE(hostile.make(history + u"/index.json"_s));

        controller.reset();
        feature = std::make_unique<ClipboardHistoryFeature>(preferences, environment,
                                                            [](const QUuid&) {});
        {
            const test::Deadline deadline(120);
            EXPECT_EQ(switchOn(), FeatureState::running);
        }
        EXPECT_EQ(count(), 0);
        const QStringList aside = QDir(history).entryList(
            {u"index.corrupt-*.json"_s}, QDir::AllEntries | QDir::System | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        const QString setAside = history + u'/' + aside.first();
        EXPECT_EQ(test::isPipe(setAside), QLatin1String(hostile.name) == u"NamedPipe"_s);
        EXPECT_EQ(test::isLink(setAside), QLatin1String(hostile.name) == u"LinkToDevZero"_s);
        EXPECT_TRUE(QFileInfo::exists(payload));

        // The history goes on in a new index.
        copyText(u"después"_s);
        host.advance(1.0);
        EXPECT_EQ(count(), 1);
        EXPECT_TRUE(QFileInfo(history + u"/index.json"_s).isFile());
        controller->stopAll();
    }
}

// Every file and folder below `directory` with its permissions and content, to show that
// nothing there changed.
QStringList snapshot(const QString& directory) {
    QStringList entries;
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<int> mode = PosixFileSystem().permissions(path);
        QFile file(path);
        const QByteArray content =
            it.fileInfo().isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "(folder)";
        entries.append(path + u' ' + QString::number(mode.value_or(-1), 8) + u' ' +
                       QString::fromUtf8(content));
    }
    entries.sort();
    return entries;
}

TEST_F(ClipboardHistoryFeatureTest, AFolderOfTheHistoryThatIsALinkIsRefusedAndItsTargetLeftAlone) {
    for (const QString& linked : {u"items"_s, u"thumbs"_s}) {
        SCOPED_TRACE(linked.toStdString());
        QTemporaryDir data;
        QTemporaryDir temporary;
        QTemporaryDir documents;
        ASSERT_TRUE(QDir(documents.path()).mkpath(u"cartas"_s));
        for (const QString& name : {u"informe.txt"_s, u"cartas/abuela.txt"_s,
                                    u"3F2504E0-4F89-11D3-9A0C-0305E82C3301.png"_s}) {
            QFile file(documents.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("mío");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(documents.path()).constData(), 0755), 0);
        const QStringList before = snapshot(documents.path());

        ClipboardHistoryHosts hosts = host.hosts();
        hosts.files = std::make_shared<PosixFileSystem>();
        hosts.directories = std::make_shared<MemoryAppDirectories>(data.path(), temporary.path());
        const ClipboardHistoryEnvironment environment = ClipboardHistoryEnvironment::live(hosts);
        ASSERT_TRUE(QDir().mkpath(environment.rootDirectory));
        ASSERT_TRUE(QFile::link(documents.path(), environment.rootDirectory + u'/' + linked));

        ClipboardHistoryFeature onDisk(preferences, environment, [](const QUuid&) {});
        EXPECT_THROW(onDisk.start(run), HistoryFileError);
        EXPECT_FALSE(onDisk.isRunning());
        // Clearing the history while the utility is stopped opens the store as well.
        EXPECT_FALSE(onDisk.clearHistory());
        EXPECT_EQ(snapshot(documents.path()), before);
        EXPECT_EQ(PosixFileSystem().permissions(documents.path()), 0755);
    }
}

TEST_F(ClipboardHistoryFeatureTest, WhatIsOnThePasteboardAtStartIsNotCaptured) {
    host.pasteboard->copy({{{plainText, "antes"}}});
    startFeature();
    host.advance(2.0);
    EXPECT_EQ(count(), 0);
    copyText(u"después"_s);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(top().text, u"después"_s);
}

TEST_F(ClipboardHistoryFeatureTest, StartAppliesASmallerLimitAndDeletesFilesOnceSaved) {
    defaults.setString(prefix + u"limit"_s, u"count:20"_s);
    feature = makeFeature();
    const QList<ClipboardItem> items = putHistory(25);
    startFeature();
    EXPECT_EQ(count(), 20);
    EXPECT_EQ(top().id, items.first().id);
    // The saved index still names the five oldest until the next save.
    EXPECT_TRUE(host.files->exists(itemDirectory(items.last().id)));
    host.advance(1.0);
    EXPECT_EQ(savedIndex()->items.size(), 20);
    EXPECT_FALSE(host.files->exists(itemDirectory(items.last().id)));
    EXPECT_TRUE(host.files->exists(itemDirectory(items[19].id)));
}

TEST_F(ClipboardHistoryFeatureTest, StopIsHarmlessAndReleasesTheRun) {
    feature->stop();
    startFeature();
    copyText(u"uno"_s);
    feature->stop();
    feature->stop();
    EXPECT_FALSE(feature->isRunning());
    EXPECT_FALSE(feature->runID());
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::none());
    EXPECT_EQ(host.hotKeys->registrationCount(), 0);
    // The last change was flushed, and the history stays in memory.
    EXPECT_EQ(savedIndex()->items.size(), 1);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ClipboardHistoryFeatureTest, SettingsAreStoredAllTogetherAndOnlyWhenChanged) {
    int published = 0;
    QObject::connect(feature.get(), &ClipboardHistoryFeature::settingsChanged,
                     [&] { ++published; });
    feature->update([](ClipboardHistorySettings& settings) { settings.playSound = false; });
    EXPECT_TRUE(defaults.values().empty());
    EXPECT_EQ(published, 0);

    feature->update([](ClipboardHistorySettings& settings) { settings.playSound = true; });
    EXPECT_EQ(published, 1);
    EXPECT_EQ(defaults.values().size(), 11u);
    EXPECT_EQ(defaults.stringValue(prefix + u"playSound"_s), u"true"_s);

    // A new object reads them back.
    EXPECT_TRUE(makeFeature()->settings().playSound);
}

TEST_F(ClipboardHistoryFeatureTest, ASmallerLimitAppliesAtOnceWhileRunningAndAtStartOtherwise) {
    putHistory(25);
    feature->update([](ClipboardHistorySettings& s) { s.limit = HistoryLimit::count(20); });
    EXPECT_EQ(count(), 0) << "stopped: nothing loaded, nothing removed";
    startFeature();
    EXPECT_EQ(count(), 20);

    feature->update([](ClipboardHistorySettings& s) { s.limit = HistoryLimit::count(1000); });
    feature->stop();
    putHistory(25);
    feature->update([](ClipboardHistorySettings& s) { s.limit = HistoryLimit::count(20); });
    startFeature();
    feature->update([](ClipboardHistorySettings& s) { s.limit = HistoryLimit::count(50); });
    EXPECT_EQ(count(), 20);
}

TEST_F(ClipboardHistoryFeatureTest, HotKeyChanges) {
    const HotKeyCombo other{0, HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::option};
    const HotKeyCombo taken{1, HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::option};
    host.hotKeys->occupy(taken.keyCode, static_cast<quint32>(taken.modifiers.rawValue()));
    startFeature();

    // Refused before anything changes.
    const HotKeyCombo modifierOnly{56, HotKeyCombo::Modifiers::shift};
    EXPECT_EQ(feature->setHotKey(modifierOnly).kind(), HotKeyStatus::Kind::invalid);
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::registered());
    EXPECT_FALSE(defaults.contains(prefix + u"hotKey"_s));

    // The same combination stays as it is.
    EXPECT_EQ(feature->setHotKey(HotKeyCombo::default_), HotKeyStatus::registered());
    EXPECT_FALSE(defaults.contains(prefix + u"hotKey"_s));

    // A taken one is refused and the old one keeps working.
    EXPECT_EQ(feature->setHotKey(taken), HotKeyStatus::occupied());
    EXPECT_TRUE(host.hotKeys->isRegistered(9, 6));
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::registered());
    EXPECT_EQ(feature->settings().hotKey, HotKeyCombo::default_);

    EXPECT_EQ(feature->setHotKey(other), HotKeyStatus::registered());
    EXPECT_EQ(defaults.stringValue(prefix + u"hotKey"_s), u"0:6"_s);
    EXPECT_FALSE(host.hotKeys->isRegistered(9, 6));
    EXPECT_TRUE(host.hotKeys->isRegistered(0, 6));

    feature->stop();
    EXPECT_EQ(feature->setHotKey(std::nullopt), HotKeyStatus::none());
    EXPECT_EQ(defaults.stringValue(prefix + u"hotKey"_s), u"none"_s);
    startFeature();
    EXPECT_EQ(host.hotKeys->registrationCount(), 0);
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::none());
}

TEST_F(ClipboardHistoryFeatureTest, TheHotKeyCallsTheOwnerAndIsLabelledForTheLayout) {
    int pressed = 0;
    feature->onHotKey = [&] { ++pressed; };
    startFeature();
    ASSERT_TRUE(host.hotKeys->press(9, 6));
    host.settle();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(feature->label(HotKeyCombo::default_), u"Super+Alt+V"_s);
}

TEST_F(ClipboardHistoryFeatureTest, ThePanelOpenedFlagIsWrittenOnce) {
    int published = 0;
    QObject::connect(feature.get(), &ClipboardHistoryFeature::hasOpenedPanelChanged,
                     [&] { ++published; });
    EXPECT_FALSE(feature->hasOpenedPanel());
    feature->notePanelOpened();
    feature->notePanelOpened();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(defaults.stringValue(prefix + u"panelOpened"_s), u"true"_s);
    EXPECT_TRUE(makeFeature()->hasOpenedPanel());
}

TEST_F(ClipboardHistoryFeatureTest, PausingIsPublishedAndNotKept) {
    int published = 0;
    QObject::connect(feature.get(), &ClipboardHistoryFeature::pausedChanged, [&] { ++published; });
    feature->setPaused(true);
    EXPECT_TRUE(feature->isPaused());
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(makeFeature()->isPaused());
}

TEST_F(ClipboardHistoryFeatureTest, EveryChangeIsPublishedOnceAndSavedInOneWrite) {
    startFeature();
    int published = 0;
    QObject::connect(feature.get(), &ClipboardHistoryFeature::storeChanged, [&] { ++published; });
    copyText(u"uno"_s);
    const QUuid id = top().id;
    feature->setFavorite(true, {id});
    const QUuid list = feature->createList(u"Trabajo"_s);
    feature->add({id}, list);
    EXPECT_EQ(published, 4);
    const int writes = host.files->writeCount();
    host.advance(1.0);
    EXPECT_EQ(host.files->writeCount(), writes + 1);
    EXPECT_EQ(savedIndex()->items, feature->store().items());
    EXPECT_EQ(savedIndex()->lists, feature->store().lists());
}

TEST_F(ClipboardHistoryFeatureTest, AFailedSaveWhileRunningStopsTheRunAndReportsIt) {
    startFeature();
    copyText(u"uno"_s);
    host.files->failUnder(root + u"/index.json"_s);
    host.advance(1.0);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{run});
}

TEST_F(ClipboardHistoryFeatureTest, AFailedFlushAtStopKeepsTheChangesAndTheirFiles) {
    startFeature();
    host.advance(1.0);
    copyText(u"sin guardar"_s);
    const QUuid id = top().id;
    host.files->failUnder(root + u"/index.json"_s);
    feature->stop();
    EXPECT_EQ(failures, QList<QUuid>{run});
    EXPECT_TRUE(feature->hasUnsavedChanges());
    EXPECT_EQ(top().id, id);

    host.files->stopFailing();
    feature->start(QUuid::createUuid());
    ASSERT_TRUE(feature->isRunning());
    EXPECT_EQ(top().id, id);
    EXPECT_TRUE(host.files->exists(itemDirectory(id) + u"/0.bin"_s));
    host.advance(1.0);
    ASSERT_TRUE(savedIndex());
    EXPECT_EQ(savedIndex()->items.first().id, id);
}

TEST_F(ClipboardHistoryFeatureTest, SavingAgainWhileStoppedWritesWhatTheStopCouldNot) {
    startFeature();
    host.advance(1.0);
    copyText(u"sin guardar"_s);
    const QUuid id = top().id;
    host.files->failUnder(root + u"/index.json"_s);
    feature->stop();
    ASSERT_TRUE(feature->hasUnsavedChanges());

    EXPECT_FALSE(feature->saveUnsavedChanges());
    EXPECT_TRUE(feature->hasUnsavedChanges());

    host.files->stopFailing();
    EXPECT_TRUE(feature->saveUnsavedChanges());
    EXPECT_FALSE(feature->hasUnsavedChanges());
    ASSERT_TRUE(savedIndex());
    EXPECT_EQ(savedIndex()->items.first().id, id);
    EXPECT_TRUE(host.files->exists(itemDirectory(id) + u"/0.bin"_s));
    // Nothing is left to write: trying again succeeds at once.
    EXPECT_TRUE(feature->saveUnsavedChanges());
}

TEST_F(ClipboardHistoryFeatureTest, AStopBeforeAFailedSaveIsReportedBackStillSavesTheChanges) {
    startFeature();
    host.advance(1.0);
    copyText(u"uno"_s);
    host.files->failUnder(root + u"/index.json"_s);
    // The save is due and its write fails on the writer's queue; the report of the failure
    // waits for the main thread, which stops the utility first.
    host.scheduler->advance(1.0);
    host.queues->drainAll();
    host.files->stopFailing();
    feature->stop();

    const bool saved = savedIndex() && savedIndex()->items.size() == 1;
    EXPECT_TRUE(saved || feature->hasUnsavedChanges()) << "the capture of \"uno\" is lost";
    host.settle();
    feature->start(QUuid::createUuid());
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(top().text, u"uno"_s);
}

TEST_F(ClipboardHistoryFeatureTest, AStoppedHistoryIsReplacedByTheOneOnDisk) {
    startFeature();
    copyText(u"uno"_s);
    feature->stop();
    feature->remove({top().id});
    EXPECT_EQ(count(), 0);
    startFeature();
    EXPECT_EQ(count(), 1);
}

} // namespace
} // namespace vellomira
