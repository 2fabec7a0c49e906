#include "Features/ClipboardHistory/Fingerprint.h"
#include "Platform/ClipboardHistory/FeatureTestFixture.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const Applications::Application editor{u"org.gnome.TextEditor"_s, u"Editor de texto"_s, 42};

struct CaptureTest : test::FeatureTest {
    void SetUp() override {
        host.applications->launch(editor, u"Notas.txt"_s);
        host.applications->bringToFront(editor.processID);
        host.system->trusted = true;
        feature->update([](ClipboardHistorySettings& s) {
            s.playSound = true;
            s.ignorePrivate = false;
        });
        startFeature();
    }
};

TEST_F(CaptureTest, ACopyBecomesAnEntryWithItsFilesSourceAndWindowTitle) {
    copyText(u"Hola mundo"_s);
    ASSERT_EQ(count(), 1);
    const ClipboardItem item = top();
    EXPECT_EQ(item.kind, ItemKind::text);
    EXPECT_EQ(item.text, u"Hola mundo"_s);
    EXPECT_EQ(item.sourceBundleID, editor.identifier);
    EXPECT_EQ(item.sourceName, editor.name);
    EXPECT_EQ(item.pasteboardTypes, QList<QStringList>({{plainText}}));
    EXPECT_EQ(item.byteCount, 10);
    EXPECT_EQ(item.firstCopiedAt, host.clock->now());
    EXPECT_EQ(item.fingerprint, Fingerprint::of({{{plainText, "Hola mundo"}}}));
    EXPECT_EQ(item.windowTitle, u"Notas.txt"_s);
    EXPECT_EQ(host.files->read(itemDirectory(item.id) + u"/0.bin"_s), "Hola mundo");
    EXPECT_EQ(host.sound->played(), QStringList({u"Tink"_s}));
}

TEST_F(CaptureTest, TheSameContentTwiceIsOneEntryMovedUpWithOneSetOfFiles) {
    copyText(u"uno"_s);
    const QUuid first = top().id;
    copyText(u"dos"_s);
    const int writes = host.files->writeCount();
    copyText(u"uno"_s);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(top().id, first);
    EXPECT_EQ(host.files->writeCount(), writes);
    EXPECT_EQ(host.files->list(root + u"/items"_s)->size(), 2);
    EXPECT_EQ(host.sound->played().size(), 3);
}

TEST_F(CaptureTest, AnImageGetsAThumbnailButAPrivateImageNeitherThumbnailNorTitle) {
    host.images->addImage("picture", QSize(2048, 1024));
    copy({{{u"public.png"_s, "picture"}}});
    ASSERT_EQ(top().kind, ItemKind::image);
    EXPECT_EQ(host.files->read(thumbnailPath(top().id)), "thumbnail:512x256");

    copy({{{u"public.png"_s, "picture"}, {concealed, ""}}});
    const ClipboardItem secret = top();
    EXPECT_TRUE(secret.isPrivate);
    EXPECT_FALSE(host.files->exists(thumbnailPath(secret.id)));
    EXPECT_FALSE(secret.windowTitle);
    EXPECT_EQ(host.applications->titleReadCount(), 1);
}

TEST_F(CaptureTest, WithoutAnApplicationInFrontOrWithoutPermissionThereIsNoTitle) {
    host.applications->clearFront();
    copyText(u"sin origen"_s);
    EXPECT_FALSE(top().sourceBundleID);
    EXPECT_FALSE(top().sourceName);
    EXPECT_FALSE(top().windowTitle);

    host.applications->bringToFront(editor.processID);
    host.system->trusted = false;
    copyText(u"sin permiso"_s);
    EXPECT_EQ(top().sourceBundleID, editor.identifier);
    EXPECT_FALSE(top().windowTitle);
    EXPECT_EQ(host.applications->titleReadCount(), 0);
}

TEST_F(CaptureTest, NoByteOfAPrivateCopyIsOnDiskInTheClear) {
    const QByteArray secret = "correct horse battery staple";
    copyPrivateText(QString::fromUtf8(secret));
    ASSERT_EQ(count(), 1);
    EXPECT_TRUE(top().isPrivate);
    EXPECT_NE(top().fingerprint, Fingerprint::of({{{plainText, secret}, {concealed, ""}}}));
    feature->stop();

    const QByteArray plainFingerprint =
        Fingerprint::of({{{plainText, secret}, {concealed, ""}}}).toLatin1();
    for (const QString& path : host.files->paths()) {
        const std::optional<QByteArray> bytes = host.files->read(path);
        if (bytes) {
            EXPECT_FALSE(bytes->contains(secret)) << path.toStdString();
            EXPECT_FALSE(bytes->contains(secret.left(8))) << path.toStdString();
            EXPECT_FALSE(bytes->contains(plainFingerprint)) << path.toStdString();
        }
    }
    // Same content again (with the same key) is the same entry.
    startFeature();
    copyPrivateText(QString::fromUtf8(secret));
    EXPECT_EQ(count(), 1);
}

TEST_F(CaptureTest, AMissingKeyIsNeverReplacedWhileSealedEntriesExist) {
    copyPrivateText(u"primero"_s);
    const QUuid sealed = top().id;
    restartWithoutKey();
    EXPECT_FALSE(feature->privateItemsAvailable());

    // A new private copy is not kept: keeping it would need a new key.
    copyPrivateText(u"segundo"_s);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(host.key());
    EXPECT_FALSE(feature->privateItemsAvailable());
    EXPECT_FALSE(feature->revealedText(sealed));

    // Once the user removed the entries that can no longer be opened, a new key may be made.
    feature->remove({sealed});
    EXPECT_TRUE(feature->privateItemsAvailable());
    copyPrivateText(u"tercero"_s);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(host.key());
    EXPECT_EQ(feature->revealedText(top().id), u"tercero"_s);
}

TEST_F(CaptureTest, AFailedPayloadWriteKeepsNothing) {
    host.files->setFull(true);
    copyText(u"lleno"_s);
    EXPECT_EQ(count(), 0);
    host.files->setFull(false);
    EXPECT_EQ(host.files->list(root + u"/items"_s)->size(), 0);
    EXPECT_EQ(host.sound->played().size(), 0);
}

TEST_F(CaptureTest, AWindowTitleThatComesBackAfterARestartIsStillApplied) {
    host.pasteboard->copy({{{plainText, "uno"}}});
    host.scheduler->advance(0.5);
    host.finishCaptures();
    // The title is read on its own queue; the utility stops and starts meanwhile.
    const QUuid id = top().id;
    feature->stop();
    startFeature();
    host.settle();
    EXPECT_EQ(feature->store().item(id)->windowTitle, u"Notas.txt"_s);
}

} // namespace
} // namespace vellomira
