#include "Platform/ClipboardHistory/FeatureTestFixture.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

struct EditingTest : test::FeatureTest {
    void SetUp() override { startFeature(); }
    QUuid copied(const QString& text) {
        copyText(text);
        return top().id;
    }
};

TEST_F(EditingTest, RemovedFilesStayForUndoAndGoOnceCommittedAndSaved) {
    const QUuid a = copied(u"uno"_s);
    const QUuid b = copied(u"dos"_s);
    const Removal undone = feature->remove({a});
    feature->restore(undone);
    feature->commitRemovals({undone});
    host.advance(1.0);
    EXPECT_TRUE(host.files->exists(itemDirectory(a)));

    const Removal removal = feature->remove({a, b});
    host.advance(1.0);
    EXPECT_TRUE(host.files->exists(itemDirectory(a)));
    feature->commitRemovals({removal});
    EXPECT_FALSE(host.files->exists(itemDirectory(a)));
    EXPECT_FALSE(host.files->exists(itemDirectory(b)));
}

TEST_F(EditingTest, CommittingBeforeTheSaveWaitsForIt) {
    const QUuid a = copied(u"uno"_s);
    host.advance(1.0);
    feature->commitRemovals({feature->remove({a})});
    EXPECT_TRUE(host.files->exists(itemDirectory(a))) << "the saved index still names it";
    host.advance(1.0);
    EXPECT_TRUE(savedIndex()->items.isEmpty());
    EXPECT_FALSE(host.files->exists(itemDirectory(a)));
}

TEST_F(EditingTest, CommittingWhileStoppedSparesWhatTheSavedIndexStillNames) {
    const QUuid a = copied(u"uno"_s);
    const QUuid b = copied(u"dos"_s);
    feature->stop();
    // Removed while stopped: memory only, the saved index still has both.
    const Removal removal = feature->remove({a, b});
    feature->commitRemovals({removal});
    EXPECT_TRUE(host.files->exists(itemDirectory(a)));

    EXPECT_TRUE(host.files->exists(itemDirectory(b)));

    // Once the saved index no longer names one of them, its files go.
    const HistoryIndex saved = *savedIndex();
    putIndex({saved.items.last()});
    ASSERT_EQ(saved.items.last().id, a);
    feature->commitRemovals({removal});
    EXPECT_TRUE(host.files->exists(itemDirectory(a)));
    EXPECT_FALSE(host.files->exists(itemDirectory(b)));
}

TEST_F(EditingTest, FavouritesAndListsAreKeptByClearing) {
    const QUuid favourite = copied(u"favorito"_s);
    const QUuid listed = copied(u"en lista"_s);
    const QUuid loose = copied(u"suelto"_s);
    feature->setFavorite(true, {favourite});
    const QUuid list = feature->createList(u"Trabajo"_s);
    feature->add({listed}, list);
    feature->renameList(list, u"Oficina"_s);
    EXPECT_EQ(feature->store().list(list)->name, u"Oficina"_s);

    EXPECT_TRUE(feature->clearHistory());
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(savedIndex()->items.size(), 2) << "saved at once";
    EXPECT_TRUE(host.files->exists(itemDirectory(favourite)));
    EXPECT_TRUE(host.files->exists(itemDirectory(listed)));
    EXPECT_FALSE(host.files->exists(itemDirectory(loose)));

    feature->removeFromList({listed}, list);
    feature->deleteList(list);
    EXPECT_TRUE(feature->store().lists().isEmpty());
}

TEST_F(EditingTest, ClearingWhileStoppedWorksOnTheSavedHistory) {
    const QUuid favourite = copied(u"favorito"_s);
    const QUuid loose = copied(u"suelto"_s);
    feature->setFavorite(true, {favourite});
    feature->stop();
    EXPECT_TRUE(feature->clearHistory());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(savedIndex()->items.size(), 1);
    EXPECT_FALSE(host.files->exists(itemDirectory(loose)));

    host.files->failUnder(root + u"/index.json"_s);
    EXPECT_FALSE(feature->clearHistory());
}

TEST_F(EditingTest, ClearingWhileStoppedAlsoClearsChangesThatCouldNotBeSaved) {
    const QUuid favourite = copied(u"favorito"_s);
    copied(u"suelto"_s);
    feature->setFavorite(true, {favourite});
    // The disk refuses the save: the run ends, and the history lives on in memory only; then
    // the history's directory goes while the utility is stopped.
    host.files->failUnder(root);
    host.advance(1.0);
    ASSERT_FALSE(feature->isRunning());
    ASSERT_TRUE(feature->hasUnsavedChanges());
    host.files->stopFailing();
    host.files->remove(root);

    EXPECT_TRUE(feature->clearHistory());
    EXPECT_EQ(count(), 1);
    // The next start saves what is left, not what was cleared.
    feature->start(QUuid::createUuid());
    ASSERT_TRUE(feature->isRunning());
    EXPECT_EQ(count(), 1);
    host.advance(1.0);
    ASSERT_TRUE(savedIndex());
    EXPECT_EQ(savedIndex()->items.size(), 1);
    EXPECT_EQ(savedIndex()->items.first().id, favourite);
}

TEST(EditingWithoutHistoryTest, ClearingWhileStoppedWithNothingOnDiskCreatesNothing) {
    struct Fixture : test::FeatureTest {
        void TestBody() override {}
    } fixture;
    const QStringList before = fixture.host.files->paths();
    EXPECT_TRUE(fixture.feature->clearHistory());
    EXPECT_EQ(fixture.host.files->paths(), before);
}

TEST_F(EditingTest, AFailedSaveOfTheClearedHistoryIsReported) {
    copied(u"uno"_s);
    host.files->failUnder(root + u"/index.json"_s);
    EXPECT_FALSE(feature->clearHistory());
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(host.files->list(root + u"/items"_s)->size(), 1) << "kept while unsaved";
}

} // namespace
} // namespace vellomira
