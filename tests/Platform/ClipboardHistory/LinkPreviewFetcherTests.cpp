#include "Host/Linux/CurlWebFetcher.h"
#include "Host/Linux/TlsTestServer.h"
#include "Platform/ClipboardHistory/LinkPreview.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::TlsTestServer;

const QByteArray loopback("\x7f\x00\x00\x01", 4);

// The program's own rules wired into the real fetcher. The test server lives on the loopback
// address, which those rules refuse; each case lets exactly one thing through so that the
// other rule is the one being tested.
class ProductionFetchRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        server.route("/page", {200, "<title>Hola</title>", {}, false});
    }
    CurlWebFetcher fetcher(CurlWebFetcher::Policy policy) {
        return CurlWebFetcher(std::move(policy), CurlWebFetcher::Limits(),
                              server.certificateFile());
    }
    QUrl url(const char* path) const { return QUrl(server.url(path, "127.0.0.1")); }

    TlsTestServer server;
};

TEST_F(ProductionFetchRulesTest, EveryResolvedAddressMustBePublic) {
    CurlWebFetcher web = fetcher({[](const QUrl&) { return true; }, &LinkPreview::allowsAddress});
    EXPECT_FALSE(web.get(url("/page"), 1000, {}));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(ProductionFetchRulesTest, EveryRedirectMustPassTheLinkRule) {
    // Only the first request of each case is let through by hand.
    const QUrl first = url("/moved");
    CurlWebFetcher web = fetcher(
        {[first](const QUrl& asked) { return asked == first || LinkPreview::allowsURL(asked); },
         [](const QByteArray& address) { return address == loopback; }});

    // Each of these would land on the test server if it were followed.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        server.route("/moved", {302, {}, server.url("/page", host).toLatin1(), false});
        EXPECT_FALSE(web.get(first, 1000, {}));
        for (const TlsTestServer::Request& request : server.requests()) {
            EXPECT_EQ(request.path, QByteArray("/moved"));
        }
    }
}

TEST(ProductionAddressRuleTest, ReadsAddressesInNetworkOrder) {
    EXPECT_TRUE(LinkPreview::allowsAddress(QByteArray("\x5d\xb8\xd8\x22", 4)));
    EXPECT_FALSE(LinkPreview::allowsAddress(loopback));
    EXPECT_FALSE(LinkPreview::allowsAddress(QByteArray("\xc0\xa8\x01\x01", 4)));
    QByteArray mapped(16, '\0');
    mapped[10] = '\xff';
    mapped[11] = '\xff';
    mapped.replace(12, 4, loopback);
    EXPECT_FALSE(LinkPreview::allowsAddress(mapped));
    EXPECT_FALSE(LinkPreview::allowsAddress(QByteArray(16, '\0')));
    EXPECT_FALSE(LinkPreview::allowsAddress(QByteArray(5, '\x01')));
}

} // namespace
} // namespace vellomira
