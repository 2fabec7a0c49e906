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
