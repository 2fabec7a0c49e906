#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <stop_token>

namespace vellomira {

class WebFetcher;

// Fetches the title and icon of a copied link's page: the page capped at 512 KiB, the icon at
// 256 KiB, both through a fetcher that vets every address and redirect with the rules below.
namespace LinkPreview {

inline constexpr qint64 pageByteLimit = 524'288;
inline constexpr qint64 iconByteLimit = 262'144;

struct Page {
    std::optional<QString> title;
    // The icon file's bytes as downloaded.
    std::optional<QByteArray> icon;

    friend bool operator==(const Page&, const Page&) = default;
};

// Nothing when the link may not be fetched or its page cannot be downloaded. Blocks while
// downloading: call it on a work queue. Once `stop` is requested no further request goes
// out (the icon's included) and the download under way ends soon.
std::optional<Page> fetch(WebFetcher& fetcher, const QUrl& url, std::stop_token stop = {});

// The rules the program's web fetcher is built with: a URL (the first and every redirect)
// must pass the link policy, and every address its host resolves to must be public (4 or 16
// bytes in network order).
bool allowsURL(const QUrl& url);
bool allowsAddress(const QByteArray& address);

} // namespace LinkPreview

} // namespace vellomira
