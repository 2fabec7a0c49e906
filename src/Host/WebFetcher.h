#pragma once

#include <QByteArray>
#include <QUrl>
#include <optional>
#include <stop_token>

namespace vellomira {

// Downloads small public web resources (link titles and icons) over HTTPS with GET only:
// no cookies, no cache, no credentials (user information written in a URL is left out), no
// proxy. Every address it connects to, first and after each redirect, has passed the
// program's address policy. Blocks the calling thread; call it from a work queue, never from
// the main thread.
class WebFetcher {
public:
    virtual ~WebFetcher() = default;

    // The body of a 2xx answer, cut to its first `byteLimit` bytes; nothing on any failure
    // (a refused address or redirect, a network or TLS error, another status, a time-out).
    // A stop requested through `stop` ends the download soon, with nothing; once it is
    // requested, nothing more goes to the network.
    virtual std::optional<QByteArray> get(const QUrl& url, qint64 byteLimit,
                                          std::stop_token stop) = 0;
};

} // namespace vellomira
