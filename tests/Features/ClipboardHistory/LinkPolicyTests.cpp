#include "Features/ClipboardHistory/LinkPolicy.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

struct FetchCase {
    const char* name;
    const char* url;
    bool allowed;
};

class AllowsFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(AllowsFetch, OnlySecureAddressesOnPublicHosts) {
    EXPECT_EQ(LinkPolicy::allowsFetch(QUrl(QString::fromUtf8(GetParam().url))), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AllowsFetch,
    ::testing::Values(FetchCase{"HttpsPublicName", "https://example.com/page", true},
                      FetchCase{"PlainHttp", "http://example.com/", false},
                      FetchCase{"NoScheme", "example.com", false},
                      FetchCase{"UpperCaseScheme", "HTTPS://EXAMPLE.COM/", true},
                      FetchCase{"TrailingDot", "https://example.com./", true},
                      // Qt's URL parser takes an empty label for no host: refused, the safe side.
                      FetchCase{"TwoTrailingDots", "https://example.com../", false},
                      FetchCase{"Localhost", "https://localhost/", false},
                      FetchCase{"LocalhostWithDot", "https://LocalHost./", false},
                      FetchCase{"SubdomainOfLocalhost", "https://app.localhost/", false},
                      FetchCase{"MulticastDNS", "https://printer.local/", false},
                      FetchCase{"Internal", "https://wiki.corp.internal/", false},
                      FetchCase{"SingleLabel", "https://intranet/", false},
                      FetchCase{"TwoLabels", "https://intranet.example/", true},
                      FetchCase{"IPv6Loopback", "https://[::1]/", false},
                      FetchCase{"IPv6Public", "https://[2606:2800:220:1::1]/", false},
                      FetchCase{"Loopback", "https://127.0.0.1/", false},
                      FetchCase{"TenNet", "https://10.1.2.3/", false},
                      FetchCase{"SharedAddressSpace", "https://100.64.0.1/", false},
                      FetchCase{"JustAboveSharedSpace", "https://100.128.0.1/", true},
                      FetchCase{"LinkLocal", "https://169.254.1.1/", false},
                      FetchCase{"Private172Low", "https://172.16.0.1/", false},
                      FetchCase{"Private172High", "https://172.31.255.255/", false},
                      FetchCase{"Public172", "https://172.32.0.1/", true},
                      FetchCase{"Private192", "https://192.168.1.1/", false},
                      FetchCase{"ZeroNet", "https://0.0.0.0/", false},
                      FetchCase{"ElevenNet", "https://11.0.0.1/", true},
                      FetchCase{"Multicast", "https://224.0.0.1/", false},
                      FetchCase{"Broadcast", "https://255.255.255.255/", false},
                      FetchCase{"LoopbackAsOneNumber", "https://2130706433/", false},
                      FetchCase{"LoopbackShortForm", "https://127.1/", false},
                      FetchCase{"PrivateInHex", "https://0xa.0.0.1/", false},
                      FetchCase{"FiveParts", "https://1.2.3.4.5/", false},
                      FetchCase{"OctetAbove255", "https://1.2.3.256/", false},
                      FetchCase{"PublicAsOneNumber", "https://134744072/", true}),
    test::CaseName());

TEST(LinkPolicyTest, PublicIPv4RuleNeedsFourOctetsInRange) {
    EXPECT_TRUE(LinkPolicy::isPublicIPv4(std::array{8, 8, 8, 8}));
    EXPECT_FALSE(LinkPolicy::isPublicIPv4(std::array{8, 8, 8, 256}));
    EXPECT_FALSE(LinkPolicy::isPublicIPv4(std::array{8, 8, 8}));
    EXPECT_FALSE(LinkPolicy::isPublicIPv4(std::array{8, -1, 8, 8}));
    EXPECT_FALSE(LinkPolicy::isPublicIPv4(std::array{223 + 1, 0, 0, 0}));
    EXPECT_TRUE(LinkPolicy::isPublicIPv4(std::array{223, 255, 255, 255}));
}

struct AddressCase {
    const char* name;
    const char* address;
    bool isPublic;
};

class PublicAddress : public ::testing::TestWithParam<AddressCase> {};

// What a fetcher applies to every address a name resolves to and to every redirect.
TEST_P(PublicAddress, JudgesResolvedAddresses) {
    EXPECT_EQ(LinkPolicy::isPublicAddress(QString::fromUtf8(GetParam().address)),
              GetParam().isPublic);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PublicAddress,
    ::testing::Values(
        AddressCase{"PublicIPv4", "93.184.216.34", true},
        AddressCase{"PrivateIPv4", "192.168.0.10", false},
        AddressCase{"LoopbackIPv4", "127.0.0.53", false}, AddressCase{"Unspecified", "::", false},
        AddressCase{"Loopback", "::1", false}, AddressCase{"LinkLocal", "fe80::1", false},
        AddressCase{"UniqueLocal", "fd12:3456::1", false},
        AddressCase{"UniqueLocalFC", "fc00::1", false}, AddressCase{"Multicast", "ff02::1", false},
        AddressCase{"SiteLocal", "fec0::1", false},
        AddressCase{"MappedPrivate", "::ffff:10.0.0.1", false},
        AddressCase{"MappedLoopback", "::ffff:127.0.0.1", false},
        AddressCase{"MappedPublic", "::ffff:8.8.8.8", true},
        AddressCase{"CompatibleForm", "::127.0.0.1", false},
        AddressCase{"Nat64Private", "64:ff9b::c0a8:1", false},
        AddressCase{"Nat64Public", "64:ff9b::808:808", true},
        AddressCase{"SixToFourPrivate", "2002:c0a8:101::1", false},
        AddressCase{"SixToFourPublic", "2002:808:808::1", true},
        AddressCase{"Teredo", "2001:0:4136:e378::1", false},
        AddressCase{"Documentation", "2001:db8::1", false},
        AddressCase{"GlobalUnicast", "2606:2800:220:1::1", true},
        AddressCase{"GlobalUnicastUpper", "2A00:1450:4001::200E", true},
        AddressCase{"HostName", "example.com", false}, AddressCase{"Garbage", "1.2.3", false},
        AddressCase{"Empty", "", false}),
    test::CaseName());

TEST(LinkPolicyTest, PublicAddressBytesOfOtherLengthsAreNotPublic) {
    const std::uint8_t four[] = {8, 8, 8, 8};
    const std::uint8_t five[] = {8, 8, 8, 8, 8};
    EXPECT_TRUE(LinkPolicy::isPublicAddress(std::span<const std::uint8_t>(four)));
    EXPECT_FALSE(LinkPolicy::isPublicAddress(std::span<const std::uint8_t>(five)));
    EXPECT_FALSE(LinkPolicy::isPublicAddress(std::span<const std::uint8_t>()));
}

TEST(LinkPolicyTitleTest, FoldsWhiteSpaceAndDecodesEntities) {
    const QByteArray page = "<html><head><TITLE lang=\"es\">\n\tCaf\xc3\xa9 &amp; t&eacute;\n"
                            "  &lt;b&gt; &quot;x&quot; &#39;y&apos;&nbsp;&amp;lt;\n</title>"
                            "<title>second</title>";
    EXPECT_EQ(LinkPolicy::title(page), u"Café & t&eacute; <b> \"x\" 'y' <"_s);
}

TEST(LinkPolicyTitleTest, NothingForAMissingOrEmptyTitle) {
    EXPECT_EQ(LinkPolicy::title("<html><title> \n </title></html>"), std::nullopt);
    EXPECT_EQ(LinkPolicy::title("<html><body>no title</body></html>"), std::nullopt);
    EXPECT_EQ(LinkPolicy::title("<title>unclosed"), std::nullopt);
}

TEST(LinkPolicyTitleTest, KeepsTwoHundredCharactersAndReadsLatin1) {
    const QByteArray long300 = "<title>" + QByteArray(300, 'a') + "</title>";
    EXPECT_EQ(LinkPolicy::title(long300), QString(200, u'a'));
    EXPECT_EQ(LinkPolicy::title("<title>Espa\xf1ol</title>"), u"Español"_s);
}

TEST(LinkPolicyIconTest, TakesTheFirstHttpsIconResolvedAgainstThePage) {
    const QUrl base(u"https://example.com:8443/dir/page.html"_s);
    const QByteArray page = R"(<link rel="stylesheet" href="/style.css">)"
                            R"(<LINK REL='shortcut icon' HREF='img/fav.png?a=1&amp;b=2'>)"
                            R"(<link rel="icon" href="https://cdn.example.com/i.png">)";
    EXPECT_EQ(LinkPolicy::iconURL(page, base),
              QUrl(u"https://example.com:8443/dir/img/fav.png?a=1&b=2"_s));
    EXPECT_EQ(LinkPolicy::iconURL(R"(<link href="/x.png" rel="apple-touch-icon">)", base),
              QUrl(u"https://example.com:8443/x.png"_s));
}

TEST(LinkPolicyIconTest, FallsBackToTheSiteIcon) {
    const QUrl base(u"https://example.com:8443/dir/page.html"_s);
    const QUrl fallback(u"https://example.com:8443/favicon.ico"_s);
    EXPECT_EQ(LinkPolicy::iconURL(R"(<link rel="icon" href="http://example.com/i.png">)", base),
              fallback);
    EXPECT_EQ(LinkPolicy::iconURL("<html></html>", base), fallback);
    EXPECT_EQ(LinkPolicy::iconURL(R"(<link rel="icon">)", QUrl(u"https://a.org/"_s)),
              QUrl(u"https://a.org/favicon.ico"_s));
}

} // namespace
} // namespace vellomira
