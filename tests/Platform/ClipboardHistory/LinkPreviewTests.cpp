#include "Platform/ClipboardHistory/FeatureTestFixture.h"
#include "Platform/ClipboardHistory/LinkPreview.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const QUrl page(u"https://example.com/articulo"_s);
const QUrl icon(u"https://example.com/favicon.ico"_s);
const QByteArray html = "<html><head><title>Un artículo</title></head></html>";

struct LinkPreviewTest : test::FeatureTest {
    void SetUp() override {
        feature->update([](ClipboardHistorySettings& s) { s.fetchLinkTitles = true; });
        host.web->respond(page, html);
        host.web->respond(icon, "icon-bytes");
        host.images->addImage("icon-bytes", QSize(32, 32));
        startFeature();
    }

    // Copies a link; the fetch waits on its queue until the test settles.
    QUuid copyLink(const QString& text) {
        host.pasteboard->copy({{{plainText, text.toUtf8()}}});
        host.scheduler->advance(0.5);
        host.finishCaptures();
        return top().id;
    }
    QList<QUrl> requested() const {
        QList<QUrl> urls;
        for (const MemoryWebFetcher::Request& request : host.web->requests()) {
            urls.append(request.url);
        }
        return urls;
    }
};

TEST_F(LinkPreviewTest, ALinkGetsItsPageTitleAndIconAsThumbnail) {
    const QUuid id = copyLink(u"  https://example.com/articulo\n"_s);
    ASSERT_EQ(top().kind, ItemKind::link);
    EXPECT_TRUE(feature->linksInFlight().contains(id));
    host.settle();
    EXPECT_EQ(feature->store().item(id)->linkTitle, u"Un artículo"_s);
    EXPECT_EQ(host.files->read(thumbnailPath(id)), "thumbnail:32x32");
    EXPECT_EQ(feature->thumbnail(id), QByteArray("thumbnail:32x32"));
    EXPECT_TRUE(feature->linksInFlight().isEmpty());
    ASSERT_EQ(host.web->requests().size(), 2);
    EXPECT_EQ(host.web->requests()[0].byteLimit, 524288);
    EXPECT_EQ(host.web->requests()[1].byteLimit, 262144);
    host.advance(1.0);
    EXPECT_EQ(savedIndex()->items.first().linkTitle, u"Un artículo"_s);
}

TEST_F(LinkPreviewTest, NothingIsFetchedThatMayNotBe) {
    struct Case {
        const char* name;
        QString copied;
    };
    const Case cases[] = {
        {"insecure", u"http://example.com/"_s},
        {"privateAddress", u"https://192.168.1.1/"_s},
        {"localName", u"https://router.local/"_s},
        {"loopback", u"https://127.0.0.1/"_s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        copyLink(row.copied);
        host.settle();
    }
    EXPECT_TRUE(requested().isEmpty());

    feature->update([](ClipboardHistorySettings& s) { s.fetchLinkTitles = false; });
    copyLink(page.toString());
    host.settle();
    EXPECT_TRUE(requested().isEmpty());

    feature->update([](ClipboardHistorySettings& s) {
        s.fetchLinkTitles = true;
        s.ignorePrivate = false;
    });
    host.pasteboard->copy(
        {{{plainText, "https://example.com/secreto"}, {u"org.nspasteboard.ConcealedType"_s, ""}}});
    host.advance(0.5);
    EXPECT_TRUE(requested().isEmpty());
}

TEST_F(LinkPreviewTest, AFailedPageGivesNothingAndAPageWithoutTitleOnlyAThumbnail) {
    host.web->fail(page);
    const QUuid failed = copyLink(page.toString());
    host.settle();
    EXPECT_FALSE(feature->store().item(failed)->linkTitle);
    EXPECT_FALSE(host.files->exists(thumbnailPath(failed)));

    const QUrl bare(u"https://example.org/"_s);
    host.web->respond(bare, "<html><body>sin título</body></html>");
    host.web->respond(QUrl(u"https://example.org/favicon.ico"_s), "icon-bytes");
    const QUuid untitled = copyLink(bare.toString());
    host.settle();
    EXPECT_FALSE(feature->store().item(untitled)->linkTitle);
    EXPECT_TRUE(host.files->exists(thumbnailPath(untitled)));
}

TEST_F(LinkPreviewTest, OneFetchPerItemAndNoneOnceItHasATitle) {
    const QUuid id = copyLink(page.toString());
    copyLink(u"otra cosa"_s);
    copyLink(page.toString());
    EXPECT_EQ(top().id, id);
    host.settle();
    EXPECT_EQ(host.web->requests().size(), 2);

    copyLink(u"otra cosa"_s);
    copyLink(page.toString());
    host.settle();
    EXPECT_EQ(host.web->requests().size(), 2);
}

TEST_F(LinkPreviewTest, AResultOfAnEarlierRunOrOfADeletedItemChangesNothing) {
    const QUuid id = copyLink(page.toString());
    feature->stop();
    feature->start(QUuid::createUuid());
    host.settle();
    EXPECT_FALSE(feature->store().item(id)->linkTitle);
    EXPECT_FALSE(host.files->exists(thumbnailPath(id)));

    host.web->respond(QUrl(u"https://example.net/"_s), html);
    const QUuid deleted = copyLink(u"https://example.net/"_s);
    feature->remove({deleted});
    host.settle();
    EXPECT_FALSE(feature->store().item(deleted));
    EXPECT_FALSE(host.files->exists(thumbnailPath(deleted)));
}

// Links of several sites, each page with a title and no icon of its own.
struct LinkPreviewsAtOnceTest : LinkPreviewTest {
    static QString site(int n) { return u"https://sitio%1.example.com/"_s.arg(n); }

    QList<QUuid> copyLinks(int count) {
        QList<QUuid> ids;
        for (int n = 0; n < count; ++n) {
            host.web->respond(QUrl(site(n)), "<title>Sitio " + QByteArray::number(n) + "</title>");
            ids.append(copyLink(site(n)));
        }
        return ids;
    }
    std::vector<std::shared_ptr<ManualWorkQueue::State>> fetchQueues() const {
        return host.queues->queues(ClipboardHistoryFeature::linkPreviewQueueLabel);
    }
    // The queues that hold a download not yet run.
    std::vector<std::shared_ptr<ManualWorkQueue::State>> busyQueues() const {
        std::vector<std::shared_ptr<ManualWorkQueue::State>> busy;
        for (const auto& queue : fetchQueues()) {
            EXPECT_LE(queue->pendingCount(), 1) << "a queue holds more than one download";
            if (queue->pendingCount() > 0) {
                busy.push_back(queue);
            }
        }
        return busy;
    }
    bool titled(const QUuid& id) const { return feature->store().item(id)->linkTitle.has_value(); }
};

TEST_F(LinkPreviewsAtOnceTest, ASlowSiteHoldsBackNoOtherTitle) {
    const QUuid slow = copyLinks(1).first();
    ASSERT_EQ(busyQueues().size(), 1u);
    const std::shared_ptr<ManualWorkQueue::State> slowQueue = busyQueues().front();

    host.web->respond(QUrl(site(1)), "<title>Rápido</title>");
    const QUuid fast = copyLink(site(1));
    const auto busy = busyQueues();
    ASSERT_EQ(busy.size(), 2u);
    for (const auto& queue : busy) {
        if (queue != slowQueue) {
            queue->drain();
        }
    }
    host.scheduler->runPending();
    EXPECT_EQ(feature->store().item(fast)->linkTitle, u"Rápido"_s);
    EXPECT_FALSE(titled(slow));

    host.settle();
    EXPECT_EQ(feature->store().item(slow)->linkTitle, u"Sitio 0"_s);
}

TEST_F(LinkPreviewsAtOnceTest, AFewDownloadAtOnceAndTheOthersWaitTheirTurn) {
    const QList<QUuid> ids = copyLinks(6);
    EXPECT_EQ(busyQueues().size(), 4u);
    EXPECT_EQ(feature->linkPreviews().runningCount(), 4);
    EXPECT_EQ(feature->linkPreviews().waitingCount(), 2);
    EXPECT_TRUE(host.web->requests().isEmpty());
    EXPECT_EQ(feature->linksInFlight().size(), 6);

    // One download ends: the next in line takes its place.
    busyQueues().front()->drain();
    host.scheduler->runPending();
    EXPECT_EQ(busyQueues().size(), 4u);
    EXPECT_EQ(feature->linkPreviews().waitingCount(), 1);

    host.settle();
    for (const QUuid& id : ids) {
        EXPECT_TRUE(titled(id));
    }
    EXPECT_EQ(feature->linkPreviews().runningCount(), 0);
    EXPECT_TRUE(feature->linksInFlight().isEmpty());
}

TEST_F(LinkPreviewsAtOnceTest, TurningTitlesOffCallsOffEveryPreviewNotYetOnTheNetwork) {
    const QList<QUuid> ids = copyLinks(6);
    feature->update([](ClipboardHistorySettings& s) { s.fetchLinkTitles = false; });
    EXPECT_EQ(feature->linkPreviews().waitingCount(), 0);
    host.settle();
    EXPECT_TRUE(requested().isEmpty());
    EXPECT_TRUE(feature->linksInFlight().isEmpty());
    for (const QUuid& id : ids) {
        EXPECT_FALSE(titled(id));
    }

    // Switched on again, a link copied again is fetched anew.
    feature->update([](ClipboardHistorySettings& s) { s.fetchLinkTitles = true; });
    copyLink(site(5));
    host.settle();
    EXPECT_EQ(feature->store().item(ids[5])->linkTitle, u"Sitio 5"_s);
}

TEST_F(LinkPreviewsAtOnceTest, TheSettingIsCheckedAgainBeforeTheIconIsAskedFor) {
    host.web->whileDownloading = [&](const QUrl& url) {
        if (url == page) {
            feature->update([](ClipboardHistorySettings& s) { s.fetchLinkTitles = false; });
        }
    };
    const QUuid id = copyLink(page.toString());
    host.settle();
    EXPECT_EQ(requested(), QList<QUrl>{page});
    EXPECT_FALSE(titled(id));
    EXPECT_FALSE(host.files->exists(thumbnailPath(id)));
}

TEST_F(LinkPreviewsAtOnceTest, StoppingTheUtilityCallsOffEveryPreview) {
    const QList<QUuid> ids = copyLinks(6);
    feature->stop();
    EXPECT_EQ(feature->linkPreviews().waitingCount(), 0);
    feature->start(QUuid::createUuid());
    host.settle();
    EXPECT_TRUE(requested().isEmpty());
    EXPECT_TRUE(feature->linksInFlight().isEmpty());
}

TEST_F(LinkPreviewsAtOnceTest, AFeatureThatGoesAwayLeavesNoDownloadBehind) {
    copyLinks(6);
    feature.reset();
    host.settle();
    EXPECT_TRUE(requested().isEmpty());
}

TEST(LinkPreviewFetchTest, ReadsTheTitleAndOnlyAnAllowedIcon) {
    MemoryWebFetcher web;
    web.respond(page, "<title>T</title><link rel=\"icon\" href=\"http://example.com/i.png\">");
    const std::optional<LinkPreview::Page> result = LinkPreview::fetch(web, page);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, u"T"_s);
    EXPECT_FALSE(result->icon);
    EXPECT_EQ(web.requests().size(), 2) << "the insecure icon falls back to the page's favicon";
    EXPECT_FALSE(LinkPreview::fetch(web, QUrl(u"https://localhost/"_s)));
}

} // namespace
} // namespace vellomira
