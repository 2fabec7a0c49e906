#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <span>

namespace vellomira {

// The rules that keep link previews safe and small: only secure web addresses on public
// hosts are fetched, and only a title and an icon address are taken from the page.
namespace LinkPolicy {

inline constexpr qsizetype maximumTitleLength = 200;

// Whether the address may be fetched: https only, a host with a dot, never the user's own
// machine or a private, link-local or otherwise non-public network address, and no IPv6
// literal at all. The same check is asked again for every redirect and for the icon.
bool allowsFetch(const QUrl& url);

// The public-address rule over the four octets of an IPv4 address; any octet above 255 or a
// list of another length is not public.
bool isPublicIPv4(std::span<const int> octets);

// The same standard for any resolved address, as 4 (IPv4) or 16 (IPv6) bytes in network
// order. IPv6 is public only in global unicast space: loopback, unspecified, link-local,
// unique-local, multicast, documentation and the reserved protocol block are not, and forms
// that carry an IPv4 address (mapped, NAT64, 6to4) are judged by that address. Any other
// length is not public. A fetcher applies this to every address a name resolves to.
bool isPublicAddress(std::span<const std::uint8_t> address);
// The same for an address in its text form ("93.184.216.34", "2606:2800::1"); text that is
// not a numeric address is not public.
bool isPublicAddress(const QString& address);

// The page's title, white space folded, at most `maximumTitleLength` characters.
std::optional<QString> title(const QByteArray& html);
// The first https icon the page links to, else https://host[:port]/favicon.ico of the page.
std::optional<QUrl> iconURL(const QByteArray& html, const QUrl& base);

// Replaces the seven character references the title and icon need, "&amp;" first.
QString decodeEntities(const QString& text);

} // namespace LinkPolicy

} // namespace vellomira
