#include "Platform/ClipboardHistory/FeatureTestFixture.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const QString previewPrefix = u"vellomira-preview-app.vellomira-"_s;

struct ItemAccessTest : test::FeatureTest {
    void SetUp() override {
        feature->update([](ClipboardHistorySettings& s) { s.ignorePrivate = false; });
        host.images->addImage("picture", QSize(100, 50));
        host.files->putDirectory(u"/home/ana/Fotos"_s);
        startFeature();
    }
    QUuid copied(std::vector<Pasteboard::Item> items) {
        copy(std::move(items));
        return top().id;
    }
    QStringList previewDirectories() const {
        return host.files->list(test::MemoryClipboardHost::temporary)->filter(previewPrefix);
    }
};

TEST_F(ItemAccessTest, ThumbnailsOnlyForPicturesAndLinksThatAreNotPrivate) {
    const QUuid image = copied({{{u"public.png"_s, "picture"}}});
    const QUuid secret = copied({{{u"public.png"_s, "picture"}, {concealed, ""}}});
    const QUuid text = copied({{{plainText, "texto"}}});
    EXPECT_EQ(feature->thumbnail(image), QByteArray("thumbnail:100x50"));
    EXPECT_FALSE(feature->thumbnail(secret));
    EXPECT_FALSE(feature->thumbnail(text));

    // Cached: a thumbnail file that goes away is not asked for again.
    host.files->remove(thumbnailPath(image));
    EXPECT_TRUE(feature->thumbnail(image));

    const QUuid other = copied({{{u"public.jpeg"_s, "picture"}, {u"public.tiff"_s, "x"}}});
    host.files->remove(thumbnailPath(other));
    EXPECT_FALSE(feature->thumbnail(other));
    host.files->putFile(thumbnailPath(other), "picture");
    EXPECT_TRUE(feature->thumbnail(other)) << "a missing thumbnail is tried again";

    // Something else in a thumbnail's place is not read: a pipe, or a file of many megabytes.
    const QUuid replaced = copied({{{u"public.gif"_s, "picture"}}});
    const QByteArray huge(17 << 20, 'p');
    host.images->addImage(huge, QSize(100, 50));
    host.files->remove(thumbnailPath(replaced));
    host.files->putFile(thumbnailPath(replaced), huge);
    EXPECT_FALSE(feature->thumbnail(replaced));
    host.files->remove(thumbnailPath(replaced));
    host.files->putSpecialFile(thumbnailPath(replaced));
    EXPECT_FALSE(feature->thumbnail(replaced));

    feature->stop();
    EXPECT_FALSE(feature->thumbnail(image));
}

TEST_F(ItemAccessTest, ThumbnailsReadBackAreKeptUpToABoundedSize) {
    // Ten pictures of a megabyte each, their thumbnails as large.
    QList<QUuid> ids;
    for (int i = 0; i < 10; ++i) {
        const QByteArray picture = QByteArray(1024 * 1024, char('a' + i));
        host.images->addImage(picture, QSize(100, 50));
        ids.append(copied({{{u"public.png"_s, picture}}}));
        host.files->putFile(thumbnailPath(ids.last()), picture);
    }
    for (const QUuid& id : ids) {
        ASSERT_TRUE(feature->thumbnail(id));
    }
    // The last ones asked for are kept; the first ones were let go of and are read again.
    for (const QUuid& id : ids) {
        host.files->remove(thumbnailPath(id));
    }
    EXPECT_TRUE(feature->thumbnail(ids.last()));
    EXPECT_FALSE(feature->thumbnail(ids.first()));
}

TEST_F(ItemAccessTest, APrivateTextIsRevealedOnlyWithItsKey) {
    const QUuid open = copied({{{plainText, "a la vista"}}});
    const QUuid secret =
        copied({{{plainText, "uno"}, {concealed, ""}}, {{plainText, "dos"}, {concealed, ""}}});
    EXPECT_FALSE(feature->revealedText(open));
    EXPECT_EQ(feature->revealedText(secret), u"uno\ndos"_s);

    restartWithoutKey(true);
    EXPECT_FALSE(feature->privateItemsAvailable());
    EXPECT_FALSE(feature->revealedText(secret));
}

TEST_F(ItemAccessTest, SourceIconsAreLookedUpOncePerApplication) {
    host.applications->launch({u"org.gnome.TextEditor"_s, u"Editor"_s, 42});
    host.applications->bringToFront(42);
    host.launcher->setIcon(u"org.gnome.TextEditor"_s, "icon");
    const QUuid a = copied({{{plainText, "uno"}}});
    const QUuid b = copied({{{plainText, "dos"}, {concealed, ""}}});
    EXPECT_EQ(feature->sourceIcon(a), QByteArray("icon"));
    EXPECT_EQ(feature->sourceIcon(b), QByteArray("icon"));
    EXPECT_EQ(host.launcher->iconLookupCount(), 1);
    host.applications->clearFront();
    EXPECT_FALSE(feature->sourceIcon(copied({{{plainText, "tres"}}})));
}

TEST_F(ItemAccessTest, PreviewFilesByKind) {
    const QUuid text = copied({{{plainText, "primero"}}, {{plainText, "segundo"}}});
    const QUuid tiff = copied({{{u"public.tiff"_s, "picture"}}});
    const QUuid unusual = copied({{{u"public.image"_s, "picture"}}});
    const QUuid audio = copied({{{u"public.mp3"_s, "sound"}}});
    const QUuid folder = copied({{{fileURL, "file:///home/ana/Fotos"}}});

    const QList<QUrl> textPreview = feature->previewURLs(text).toList();
    ASSERT_EQ(textPreview.size(), 1);
    const QString directory = *feature->previewDirectory();
    EXPECT_EQ(textPreview[0].toLocalFile(),
              directory + u"/"_s + text.toString(QUuid::WithoutBraces).toUpper() + u".txt"_s);
    EXPECT_EQ(host.files->read(textPreview[0].toLocalFile()), "primero");
    EXPECT_EQ(host.files->permissions(directory), 0700);
    EXPECT_EQ(host.files->permissions(textPreview[0].toLocalFile()), 0600);

    ASSERT_EQ(feature->previewURLs(tiff).size(), 1);
    EXPECT_TRUE(feature->previewURLs(tiff).at(0).toLocalFile().endsWith(u".tiff"_s));
    ASSERT_EQ(feature->previewURLs(unusual).size(), 1);
    EXPECT_TRUE(feature->previewURLs(unusual).at(0).toLocalFile().endsWith(u".png"_s));
    EXPECT_TRUE(feature->previewURLs(audio).isEmpty());
    EXPECT_EQ(feature->previewURLs(folder).toList(),
              QList<QUrl>{QUrl(u"file:///home/ana/Fotos"_s)});
    EXPECT_EQ(previewDirectories().size(), 1) << "one folder for the whole run";

    feature->cleanupPreviewFiles();
    EXPECT_TRUE(previewDirectories().isEmpty());
    feature->previewURLs(text);
    EXPECT_NE(*feature->previewDirectory(), directory);
}

TEST_F(ItemAccessTest, PreviewFoldersOfEarlierRunsGoAtTheNextStart) {
    feature->stop();
    const QString temporary = test::MemoryClipboardHost::temporary;
    host.files->putFile(temporary + u"/"_s + previewPrefix + u"OLD/x.txt"_s, "old");
    host.files->putFile(temporary + u"/vellomira-preview-other.app-X/y.txt"_s, "other");
    host.files->putFile(temporary + u"/notes.txt"_s, "mine");
    startFeature();
    EXPECT_TRUE(previewDirectories().isEmpty());
    EXPECT_TRUE(host.files->exists(temporary + u"/vellomira-preview-other.app-X/y.txt"_s));
    EXPECT_TRUE(host.files->exists(temporary + u"/notes.txt"_s));

    feature->previewURLs(copied({{{plainText, "uno"}}}));
    feature->stop();
    EXPECT_TRUE(previewDirectories().isEmpty());
}

TEST_F(ItemAccessTest, DragItemsCarryTheMarkersAndSkipWhatCannotBeRead) {
    const QUuid open = copied({{{plainText, "uno"}}});
    const QUuid secret = copied({{{plainText, "dos"}, {concealed, ""}}});
    const QUuid broken = copied({{{plainText, "tres"}}});
    host.files->remove(itemDirectory(broken));
    const std::vector<Pasteboard::Item> items =
        feature->pasteboardItems({open, QUuid::createUuid(), broken, secret});
    const Pasteboard::Representation source{u"org.nspasteboard.source"_s, "app.vellomira"};
    EXPECT_EQ(items, (std::vector<Pasteboard::Item>{
                         {{plainText, "uno"}, source},
                         {{plainText, "dos"}, {concealed, ""}, source, {concealed, ""}}}));
    feature->stop();
    EXPECT_TRUE(feature->pasteboardItems({open}).empty());
}

TEST_F(ItemAccessTest, OpeningByKind) {
    const QUuid link = copied({{{plainText, "  https://example.com/a?b=1\n"}}});
    const QUuid brokenLink = copied({{{plainText, "https://exa mple.com"}}});
    const QUuid mail = copied({{{plainText, " ana@example.com "}}});
    const QUuid folder = copied({{{fileURL, "file:///home/ana/Fotos"}}});
    const QUuid text = copied({{{plainText, "solo texto"}}});
    const QUuid secretLink = copied({{{plainText, "https://example.com/s"}, {concealed, ""}}});
    ASSERT_EQ(feature->store().item(link)->kind, ItemKind::link);
    ASSERT_EQ(feature->store().item(mail)->kind, ItemKind::email);
    const QUrl files(u"file:///usr/share/applications/org.gnome.Nautilus.desktop"_s);
    host.launcher->setApplications(QUrl(u"file:///home/ana/Fotos"_s), {files});

    for (const QUuid& id : {link, brokenLink, mail, folder, text, secretLink}) {
        feature->open(id);
    }
    host.settle();
    EXPECT_EQ(host.launcher->opened(), QList<QUrl>({QUrl(u"https://example.com/a?b=1"_s),
                                                    QUrl(u"mailto:ana@example.com"_s)}));
    ASSERT_EQ(host.launcher->openedWith().size(), 1);
    EXPECT_EQ(host.launcher->openedWith()[0],
              std::make_pair(QList<QUrl>{QUrl(u"file:///home/ana/Fotos"_s)}, files));

    feature->revealInFinder(folder);
    feature->revealInFinder(text);
    host.settle();
    EXPECT_EQ(host.launcher->revealed(), QList<QList<QUrl>>{{QUrl(u"file:///home/ana/Fotos"_s)}});

    EXPECT_EQ(feature->applications(folder), QList<QUrl>{files});
    EXPECT_TRUE(feature->applications(text).isEmpty());
    EXPECT_TRUE(feature->applications(secretLink).isEmpty());
    feature->open(folder, files);
    feature->open(text, files);
    host.settle();
    ASSERT_EQ(host.launcher->openedWith().size(), 2);
    EXPECT_EQ(host.launcher->openedWith()[1].second, files);
}

// A copied list of files is read and handed to the desktop on the choosing queue, never on the
// main thread; its files go to their default applications in one start of each application,
// with all of its files in their order. A feature that ends first starts nothing.
TEST_F(ItemAccessTest, AListOfFilesOpensAwayFromTheMainThreadInOneStartPerApplication) {
    const QUrl viewer(u"file:///usr/share/applications/org.gnome.eog.desktop"_s);
    const QUrl reader(u"file:///usr/share/applications/org.gnome.Evince.desktop"_s);
    std::vector<Pasteboard::Item> copy;
    QList<QUrl> pictures;
    QList<QUrl> documents;
    for (int i = 0; i < 40; ++i) {
        const bool picture = i % 3 == 0;
        const QUrl url = QUrl::fromLocalFile(
            u"/home/ana/copia/%1.%2"_s.arg(i).arg(picture ? u"png"_s : u"pdf"_s));
        (picture ? pictures : documents).append(url);
        host.launcher->setApplications(url,
                                       picture ? QList<QUrl>{viewer} : QList<QUrl>{reader, viewer});
        copy.push_back({{fileURL, url.toEncoded()}});
    }
    // One the desktop has no application for is left out.
    copy.push_back({{fileURL, "file:///home/ana/copia/sin-tipo"}});
    const QUuid list = copied(copy);
    ASSERT_EQ(feature->store().item(list)->kind, ItemKind::files);
    const auto queue = host.queues->queue(ClipboardHistoryFeature::chooseQueueLabel);
    ASSERT_TRUE(queue);

    feature->open(list);
    feature->revealInFinder(list);
    // The menu's applications are those of the first file, read alone.
    EXPECT_EQ(feature->applications(list), QList<QUrl>{viewer});
    EXPECT_EQ(host.launcher->askedForApplications(), QList<QUrl>{pictures.first()});
    EXPECT_TRUE(host.launcher->openedWith().isEmpty());
    EXPECT_TRUE(host.launcher->revealed().isEmpty());
    EXPECT_EQ(queue->drain(), 2);
    EXPECT_TRUE(host.launcher->opened().isEmpty());
    EXPECT_EQ(host.launcher->openedWith(),
              (QList<std::pair<QList<QUrl>, QUrl>>{{pictures, viewer}, {documents, reader}}));
    ASSERT_EQ(host.launcher->revealed().size(), 1);
    EXPECT_EQ(host.launcher->revealed()[0].size(), 41);

    feature->open(list);
    feature->open(list, reader);
    feature.reset();
    queue->drain();
    EXPECT_EQ(host.launcher->openedWith().size(), 2);
}

// A long list is shown in the file manager by its first thousand files, read only as far as
// them: the file manager selects each file it is handed, and the one message that hands them
// over is bounded. Paths too long for a thousand of them to be read at once give fewer files,
// every one whole.
TEST_F(ItemAccessTest, AListIsShownInTheFileManagerByItsFirstFiles) {
    struct Case {
        const char* name;
        int files;
        qsizetype nameLength;
        // How many files the file manager is given, or 0 for as many as were read.
        qsizetype shown;
    };
    const std::vector<Case> cases = {
        {"a few files", 40, 10, 40},
        {"twenty thousand files", 20'000, 100, 1000},
        {"long paths", 3000, 2000, 0},
    };
    const auto queue = host.queues->queue(ClipboardHistoryFeature::chooseQueueLabel);
    ASSERT_TRUE(queue);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<Pasteboard::Item> copy;
        QList<QUrl> files;
        qint64 listBytes = 0;
        for (int i = 0; i < each.files; ++i) {
            files.append(
                QUrl::fromLocalFile(u"/home/ana/copia/%1-%2.pdf"_s.arg(i, 5, 10, QLatin1Char('0'))
                                        .arg(QString(each.nameLength, u'a'))));
            copy.push_back({{fileURL, files.last().toEncoded()}});
            listBytes += copy.back().front().data.size() + 1;
        }
        const QUuid list = copied(copy);
        const qsizetype revealed = host.launcher->revealed().size();

        feature->revealInFinder(list);
        const qint64 before = host.files->bytesRead();
        EXPECT_EQ(queue->drain(), 1);
        const qint64 read = host.files->bytesRead() - before;
        ASSERT_EQ(host.launcher->revealed().size(), revealed + 1);
        const QList<QUrl>& shown = host.launcher->revealed().last();
        if (each.shown > 0) {
            EXPECT_EQ(shown.size(), each.shown);
        } else {
            EXPECT_GT(shown.size(), 100);
            EXPECT_LT(shown.size(), 1000);
        }
        EXPECT_EQ(shown, files.first(shown.size()));
        EXPECT_LE(read, std::min<qint64>(listBytes, 1'100'000));
    }
}

// The tile's menu, the start of a drag and the preview show a list of files by its first file:
// they read the list's first line on the main thread, not the thousands after it. A first line
// longer than what is read at once is read whole rather than cut into another file. A drop
// reads the list whole; the preview gets every file later, read on the choosing queue, and
// until then shows only what they begin with: no file kept after the list.
TEST_F(ItemAccessTest, TheMenuADragAndThePreviewReadOnlyTheFirstFileOfAList) {
    const QUrl viewer(u"file:///usr/share/applications/org.gnome.eog.desktop"_s);
    struct Case {
        const char* name;
        QString firstFile;
        // The most the menu or the drag's start may read: the first line and what is beside it.
        qint64 mostRead;
    };
    const QString longName = QString(100'000, QLatin1Char('a'));
    const std::vector<Case> cases = {
        {"a short first file", u"/home/ana/copia/primero.png"_s, 70'000},
        {"a first file past the bound", u"/home/ana/copia/"_s + longName, 400'000},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<Pasteboard::Item> copy;
        const QByteArray first = QUrl::fromLocalFile(each.firstFile).toEncoded();
        copy.push_back({{fileURL, first}});
        for (int i = 1; i < 5000; ++i) {
            copy.push_back(
                {{fileURL,
                  QUrl::fromLocalFile(u"/home/ana/copia/documento-%1.pdf"_s.arg(i)).toEncoded()}});
        }
        // Two types: a file that cannot join the list, kept after it.
        const QUrl last = QUrl::fromLocalFile(u"/home/ana/copia/resumen.pdf"_s);
        copy.push_back({{fileURL, last.toEncoded()}, {plainText, "resumen.pdf"}});
        const QUuid list = copied(copy);
        ASSERT_EQ(feature->store().item(list)->kind, ItemKind::files);
        host.launcher->setApplications(QUrl::fromEncoded(first), {viewer});

        qint64 before = host.files->bytesRead();
        EXPECT_EQ(feature->applications(list), QList<QUrl>{viewer});
        EXPECT_LE(host.files->bytesRead() - before, each.mostRead);

        before = host.files->bytesRead();
        const std::vector<Pasteboard::Item> started = feature->pasteboardItems({list}, true);
        EXPECT_LE(host.files->bytesRead() - before, each.mostRead);
        ASSERT_EQ(started.size(), 2u);
        ASSERT_FALSE(started[0].empty());
        EXPECT_EQ(started[0][0].data, first);

        const std::vector<Pasteboard::Item> dropped = feature->pasteboardItems({list});
        ASSERT_EQ(dropped.size(), 2u);
        ASSERT_FALSE(dropped[0].empty());
        EXPECT_EQ(dropped[0][0].data.count('\n'), 4999);
        EXPECT_TRUE(dropped[0][0].data.startsWith(first + '\n'));

        std::optional<PreviewFiles> whole;
        before = host.files->bytesRead();
        const PreviewFiles shown =
            feature->previewURLs(list, [&](PreviewFiles all) { whole = std::move(all); });
        EXPECT_LE(host.files->bytesRead() - before, each.mostRead);
        EXPECT_EQ(shown.toList(), QList<QUrl>{QUrl::fromEncoded(first)});
        const auto queue = host.queues->queue(ClipboardHistoryFeature::chooseQueueLabel);
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue->drain(), 1);
        EXPECT_FALSE(whole) << "handed over on the main thread";
        host.settle();
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), 5001);
        EXPECT_EQ(whole->at(0), QUrl::fromEncoded(first));
        EXPECT_EQ(whole->at(4999), QUrl::fromLocalFile(u"/home/ana/copia/documento-4999.pdf"_s));
        EXPECT_EQ(whole->at(5000), last);
    }
}

TEST_F(ItemAccessTest, AnEmailAddressIsEscapedSoItCanAddNothingToTheMessage) {
    // The classifier's e-mail kind is narrow; the composition must hold for any text it gives.
    ClipboardItem::Fields fields;
    fields.id = QUuid::createUuid();
    fields.kind = ItemKind::email;
    fields.text = u"ana@example.com?bcc=eve@example.com&body=hola #1"_s;
    fields.fingerprint = QString(64, u'e');
    HistoryStore store = feature->store();
    store.record(ClipboardItem::make(fields));
    feature->setStore(store);
    feature->composeEmail(fields.id);
    ASSERT_EQ(host.launcher->opened().size(), 1);
    const QUrl opened = host.launcher->opened()[0];
    EXPECT_EQ(opened.toEncoded(),
              "mailto:ana@example.com%3Fbcc%3Deve@example.com%26body%3Dhola%20%231");
    EXPECT_FALSE(opened.hasQuery());
    EXPECT_FALSE(opened.hasFragment());
}

} // namespace
} // namespace vellomira
