#include "Host/Linux/CurlWebFetcher.h"
#include "Support/ScopedEnvironment.h"
#include "TlsTestServer.h"

#include <QElapsedTimer>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace vellomira {
namespace {

using test::TlsTestServer;

const QByteArray loopback("\x7f\x00\x00\x01", 4);

// Stands in for the production rule, which refuses loopback: here only
// 127.0.0.1 counts as public, so the test server is reachable and everything
// else is not.
CurlWebFetcher::Policy loopbackOnly() {
    return {[](const QUrl& url) { return url.host() != QLatin1String("refused.localhost"); },
            [](const QByteArray& address) { return address == loopback; }};
}

class CurlWebFetcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    CurlWebFetcher fetcher(CurlWebFetcher::Policy policy = loopbackOnly()) {
        return CurlWebFetcher(std::move(policy), limits, server.certificateFile());
    }
    QUrl url(const char* path, const char* host = "127.0.0.1") const {
        return QUrl(server.url(path, host));
    }

    TlsTestServer server;
    CurlWebFetcher::Limits limits;
};

TEST_F(CurlWebFetcherTest, GetsThePageWithoutProxyOrCookies) {
    server.route("/page", {200, "<title>Hola</title>", {}, false});
    // A proxy in the environment is never used: it would make the connection
    // instead.
    test::ScopedEnvironment environment;
    environment.set("https_proxy", "http://127.0.0.1:9");
    environment.set("HTTPS_PROXY", "http://127.0.0.1:9");

    EXPECT_EQ(fetcher().get(url("/page"), 1000, {}), QByteArray("<title>Hola</title>"));
    EXPECT_EQ(fetcher().get(url("/page", "localhost"), 1000, {}),
              QByteArray("<title>Hola</title>"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, QByteArray("GET"));
    EXPECT_FALSE(requests[0].headers.toLower().contains("cookie"));
}

TEST_F(CurlWebFetcherTest, BodiesAreCutAtTheLimit) {
    server.route("/big", {200, QByteArray(100000, 'x'), {}, false});
    server.route("/empty", {200, {}, {}, false});
    EXPECT_EQ(fetcher().get(url("/big"), 1024, {}), QByteArray(1024, 'x'));
    EXPECT_EQ(fetcher().get(url("/empty"), 1024, {}), QByteArray());
}

TEST_F(CurlWebFetcherTest, RefusesWhatThePoliciesRefuseBeforeConnecting) {
    server.route("/page", {200, "body", {}, false});
    struct Case {
        const char* name;
        QUrl url;
    };
    const std::vector<Case> cases = {
        {"plainHttp", QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(server.port()))},
        {"refusedName", url("/page", "refused.localhost")},
        {"refusedAddress", url("/page", "127.0.0.2")},
        {"unresolvable", url("/page", "name.invalid")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(fetcher().get(row.url, 1000, {}));
    }
    // A name is refused when any one of its addresses is.
    EXPECT_FALSE(fetcher({loopbackOnly().allowsURL, [](const QByteArray&) { return false; }})
                     .get(url("/page", "localhost"), 1000, {}));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CurlWebFetcherTest, EveryRedirectIsVettedAgain) {
    server.route("/page", {200, "landed", {}, false});
    server.route("/relative", {302, "moved", "/page", false});
    server.route("/toRefusedAddress",
                 {301, {}, server.url("/page", "127.0.0.2").toLatin1(), false});
    server.route("/toRefusedName",
                 {307, {}, server.url("/page", "refused.localhost").toLatin1(), false});
    server.route(
        "/toHttp",
        {302, {}, "http://127.0.0.1:" + QByteArray::number(server.port()) + "/page", false});
    server.route("/loop", {302, {}, "/loop", false});

    EXPECT_EQ(fetcher().get(url("/relative"), 1000, {}), QByteArray("landed"));
    for (const char* path : {"/toRefusedAddress", "/toRefusedName", "/toHttp", "/loop"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(fetcher().get(url(path), 1000, {}));
    }
    int landed = 0;
    for (const auto& request : server.requests()) {
        landed += request.path == "/page" ? 1 : 0;
    }
    EXPECT_EQ(landed, 1);
}

TEST_F(CurlWebFetcherTest, OtherAnswersAndFailuresGiveNothing) {
    server.route("/missing", {404, "not here", {}, false});
    server.route("/stalled", {200, {}, {}, true});
    limits.requestTimeout = 0.3;
    EXPECT_FALSE(fetcher().get(url("/missing"), 1000, {}));
    EXPECT_FALSE(fetcher().get(url("/stalled"), 1000, {}));

    // A server whose certificate nobody vouches for.
    CurlWebFetcher untrusting(loopbackOnly(), limits);
    server.route("/page", {200, "body", {}, false});
    EXPECT_FALSE(untrusting.get(url("/page"), 1000, {}));
}

TEST_F(CurlWebFetcherTest, CredentialsWrittenInALinkAreNeverSent) {
    server.route("/page", {200, "body", {}, false});
    const QByteArray withCredentials =
        "https://ana:secreta@127.0.0.1:" + QByteArray::number(server.port()) + "/page";
    server.route("/toCredentials", {302, {}, withCredentials, false});

    EXPECT_EQ(fetcher().get(QUrl::fromEncoded(withCredentials), 1000, {}), QByteArray("body"));
    EXPECT_EQ(fetcher().get(url("/toCredentials"), 1000, {}), QByteArray("body"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    for (const TlsTestServer::Request& request : requests) {
        EXPECT_FALSE(request.headers.toLower().contains("authorization"))
            << request.headers.toStdString();
    }
}

// A name server that answers only once the test lets it (at the latest after a
// while), with the test server's address. It runs on a thread the fetcher may
// leave behind, so it shares what it touches.
struct SlowNameServer {
    std::shared_ptr<std::promise<void>> asked = std::make_shared<std::promise<void>>();
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();

    ~SlowNameServer() { answer.set_value(); }

    // Answers one question.
    CurlWebFetcher::Resolver resolver() const {
        return [asked = asked, answered = answered](const QString&) {
            asked->set_value();
            answered.wait_for(std::chrono::seconds(10));
            return std::vector<QByteArray>{loopback};
        };
    }
};

TEST_F(CurlWebFetcherTest, TheTimeLimitCoversTheNameResolution) {
    server.route("/page", {200, "body", {}, false});
    limits.requestTimeout = 0.3;
    limits.resourceTimeout = 0.5;
    SlowNameServer names;
    CurlWebFetcher web(loopbackOnly(), limits, server.certificateFile(), names.resolver());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(web.get(url("/page", "localhost"), 1000, {}));
    // Half way between the limit and the name server's ten seconds: load delays the end of
    // the wait by a fraction of that.
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CurlWebFetcherTest, AStopEndsTheWaitForTheNameServerOrTheDownload) {
    limits.requestTimeout = 30;
    limits.resourceTimeout = 60;
    {
        SlowNameServer names;
        CurlWebFetcher web(loopbackOnly(), limits, server.certificateFile(), names.resolver());
        std::stop_source stop;
        std::thread stopper([&] {
            names.asked->get_future().wait();
            stop.request_stop();
        });
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(web.get(url("/page", "localhost"), 1000, stop.get_token()));
        stopper.join();
        EXPECT_LT(elapsed.elapsed(), 5000);
    }
    EXPECT_EQ(server.connectionCount(), 0);

    server.route("/stalled", {200, {}, {}, true});
    std::stop_source stop;
    std::thread stopper([&] {
        server.waitForRequests(1, 20);
        stop.request_stop();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(fetcher().get(url("/stalled"), 1000, stop.get_token()));
    stopper.join();
    EXPECT_LT(elapsed.elapsed(), 5000);

    // Once stopped, nothing more goes out.
    EXPECT_FALSE(fetcher().get(url("/page"), 1000, stop.get_token()));
    EXPECT_EQ(server.connectionCount(), 1);
}

} // namespace
} // namespace vellomira
