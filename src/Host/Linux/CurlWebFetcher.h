#pragma once

#include "Host/WebFetcher.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace vellomira {

// The web through libcurl. The host name is resolved here, every address it resolves to must
// pass the address policy, and the connection is pinned to exactly those addresses, so a name
// that answers differently a moment later cannot lead the request elsewhere. Redirects are
// followed one by one, each vetted again as a new request. User information in a URL is
// dropped before it is asked for. Thread-safe: every call has its own handle.
class CurlWebFetcher final : public WebFetcher {
public:
    struct Policy {
        // Whether a URL may be asked for at all (the first one and every redirect target);
        // only https URLs are ever asked for, whatever it says.
        std::function<bool(const QUrl&)> allowsURL;
        // Whether an address may be connected to: 4 bytes for IPv4, 16 for IPv6, in network
        // order.
        std::function<bool(const QByteArray& address)> allowsAddress;
    };

    struct Limits {
        // Longest time without a byte moving, per request; the resolution of the host name
        // counts as part of its request.
        double requestTimeout = 5.0;
        // Longest time for the whole download, name resolutions and redirects included.
        double resourceTimeout = 10.0;
        int maximumRedirects = 10;
    };

    // The addresses of a host name or literal address (4 or 16 bytes in network order); empty
    // when it has none. It may block as long as the name servers take: the fetcher waits for
    // it only within its limits.
    using Resolver = std::function<std::vector<QByteArray>(const QString& host)>;
    // The system's resolver (getaddrinfo).
    static std::vector<QByteArray> systemResolve(const QString& host);

    explicit CurlWebFetcher(Policy policy) : CurlWebFetcher(std::move(policy), Limits()) {}
    CurlWebFetcher(Policy policy, Limits limits, QString extraCertificateAuthorities = {},
                   Resolver resolver = &CurlWebFetcher::systemResolve);

    std::optional<QByteArray> get(const QUrl& url, qint64 byteLimit, std::stop_token stop) override;

private:
    Policy policy_;
    Limits limits_;
    // A PEM file of authorities trusted besides the system's; tests trust their own server.
    QString extraAuthorities_;
    Resolver resolver_;
};

} // namespace vellomira
