#include "Host/Linux/CurlWebFetcher.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <set>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <vector>

namespace vellomira {

namespace {

// Done at the first transfer, not when the program builds its fetcher: initialising starts
// OpenSSL (configuration, providers, error strings), which costs megabytes of resident memory
// in a program that may never fetch a link preview.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a resolution running on its own thread hands back.
struct Resolution {
    std::mutex mutex;
    std::condition_variable_any answered;
    std::optional<std::vector<QByteArray>> addresses;
};

// The addresses of `host` as `resolver` gives them, if it answers within `limit` and before a
// stop is requested; empty otherwise. A resolver cannot be interrupted (getaddrinfo waits for
// the name servers as long as they take), so it runs on a thread of its own that is left to
// finish alone when the time is up; its late answer is dropped.
std::vector<QByteArray> resolveWithin(const CurlWebFetcher::Resolver& resolver, const QString& host,
                                      std::chrono::milliseconds limit, std::stop_token stop) {
    const auto resolution = std::make_shared<Resolution>();
    try {
        std::thread([resolution, resolver, host] {
            std::vector<QByteArray> found = resolver(host);
            std::lock_guard lock(resolution->mutex);
            resolution->addresses = std::move(found);
            resolution->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to resolve on: the name cannot be resolved now.
        return {};
    }
    std::unique_lock lock(resolution->mutex);
    resolution->answered.wait_for(lock, stop, limit,
                                  [&] { return resolution->addresses.has_value(); });
    return resolution->addresses.value_or(std::vector<QByteArray>());
}

QByteArray addressText(const QByteArray& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const int family = address.size() == 4 ? AF_INET : AF_INET6;
    ::inet_ntop(family, address.constData(), text, sizeof text);
    return family == AF_INET6 ? QByteArray("[") + text + "]" : QByteArray(text);
}

struct Transfer {
    CURL* handle = nullptr;
    qint64 limit = 0;
    QByteArray body;
    bool reachedLimit = false;
    bool refusedStatus = false;
    std::set<QByteArray> allowedAddresses;
    QByteArray location;
    QElapsedTimer sinceProgress;
    curl_off_t lastProgress = -1;
    qint64 requestTimeoutMs = 0;
    std::stop_token stop;
};

bool isSuccess(long status) {
    return status >= 200 && status <= 299;
}

size_t receive(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of any other answer (a redirect, an error page) is never read.
    if (!isSuccess(status)) {
        transfer->refusedStatus = true;
        return 0;
    }
    const qint64 room = transfer->limit - transfer->body.size();
    const qint64 length = static_cast<qint64>(size * count);
    transfer->body.append(data, std::min(room, length));
    if (length >= room) {
        // Stopping here ends the download: a body longer than the limit is cut, not refused.
        transfer->reachedLimit = true;
        return 0;
    }
    return size * count;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        transfer->location.clear();
    } else if (line.toLower().startsWith("location:")) {
        transfer->location = line.mid(9).trimmed();
    }
    return size * count;
}

int progress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->stop.stop_requested()) {
        return 1;
    }
    const curl_off_t moved = received + sent;
    if (moved != transfer->lastProgress) {
        transfer->lastProgress = moved;
        transfer->sinceProgress.restart();
        return 0;
    }
    return transfer->sinceProgress.elapsed() > transfer->requestTimeoutMs ? 1 : 0;
}

// A second line of defence: whatever curl was told, it opens no socket to an address that
// was not checked.
curl_socket_t openSocket(void* context, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(context);
    QByteArray bytes;
    if (address->family == AF_INET) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&address->addr);
        bytes = QByteArray(reinterpret_cast<const char*>(&ipv4->sin_addr), 4);
    } else if (address->family == AF_INET6) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        bytes = QByteArray(reinterpret_cast<const char*>(&ipv6->sin6_addr), 16);
    }
    if (!transfer->allowedAddresses.contains(bytes)) {
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

} // namespace

std::vector<QByteArray> CurlWebFetcher::systemResolve(const QString& host) {
    std::vector<QByteArray> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        QByteArray bytes;
        if (entry->ai_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            bytes = QByteArray(reinterpret_cast<const char*>(&address->sin_addr), 4);
        } else if (entry->ai_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            bytes = QByteArray(reinterpret_cast<const char*>(&address->sin6_addr), 16);
        }
        if (!bytes.isEmpty() &&
            std::find(addresses.begin(), addresses.end(), bytes) == addresses.end()) {
            addresses.push_back(bytes);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

CurlWebFetcher::CurlWebFetcher(Policy policy, Limits limits, QString extraCertificateAuthorities,
                               Resolver resolver)
    : policy_(std::move(policy)), limits_(limits),
      extraAuthorities_(std::move(extraCertificateAuthorities)), resolver_(std::move(resolver)) {}

std::optional<QByteArray> CurlWebFetcher::get(const QUrl& first, qint64 byteLimit,
                                              std::stop_token stop) {
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 resourceMs = static_cast<qint64>(limits_.resourceTimeout * 1000);
    const qint64 requestMs = static_cast<qint64>(limits_.requestTimeout * 1000);
    QUrl url = first;
    for (int redirects = 0; redirects <= limits_.maximumRedirects; ++redirects) {
        // Credentials written in a link (or in a redirect's target) would go out as an
        // Authorization header: the fetcher sends none.
        url.setUserInfo(QString());
        if (stop.stop_requested() || !url.isValid() ||
            url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty() ||
            !policy_.allowsURL || !policy_.allowsURL(url) || !resolver_) {
            return std::nullopt;
        }
        // The resolver takes the ASCII form of an internationalised name, not its Unicode form.
        const QString host = url.host(QUrl::FullyEncoded);
        const qint64 resolveMs = std::min(resourceMs - elapsed.elapsed(), requestMs);
        if (resolveMs <= 0) {
            return std::nullopt;
        }
        const std::vector<QByteArray> addresses =
            resolveWithin(resolver_, host, std::chrono::milliseconds(resolveMs), stop);
        if (addresses.empty() || stop.stop_requested()) {
            return std::nullopt;
        }
        Transfer transfer;
        for (const QByteArray& address : addresses) {
            if (!policy_.allowsAddress || !policy_.allowsAddress(address)) {
                return std::nullopt;
            }
            transfer.allowedAddresses.insert(address);
        }
        const qint64 remainingMs = resourceMs - elapsed.elapsed();
        if (remainingMs <= 0) {
            return std::nullopt;
        }

        initialiseOnce();
        CURL* handle = curl_easy_init();
        if (handle == nullptr) {
            return std::nullopt;
        }
        transfer.handle = handle;
        transfer.limit = byteLimit;
        transfer.requestTimeoutMs = requestMs;
        transfer.stop = stop;
        transfer.sinceProgress.start();

        const int port = url.port(443);
        QByteArrayList pinned;
        for (const QByteArray& address : addresses) {
            pinned.append(addressText(address));
        }
        // curl takes a literal address host without brackets in the pin's name part.
        const QByteArray pin = url.host(QUrl::FullyEncoded).toUtf8() + ':' +
                               QByteArray::number(port) + ':' + pinned.join(',');
        curl_slist* resolveList = curl_slist_append(nullptr, pin.constData());
        const QByteArray encoded = url.toEncoded();

        curl_easy_setopt(handle, CURLOPT_URL, encoded.constData());
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolveList);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        // No proxy, whatever the environment says: the proxy would make the connection.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remainingMs));
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(remainingMs, transfer.requestTimeoutMs)));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &receiveHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray authorities = extraAuthorities_.toLocal8Bit();
        if (!authorities.isEmpty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
        }

        const CURLcode result = curl_easy_perform(handle);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // A relative target is resolved against the URL that answered with it.
        const QUrl next = transfer.location.isEmpty()
                              ? QUrl()
                              : url.resolved(QUrl::fromEncoded(transfer.location));
        curl_easy_cleanup(handle);
        curl_slist_free_all(resolveList);

        if (isSuccess(status) && (result == CURLE_OK || transfer.reachedLimit)) {
            return transfer.body;
        }
        const bool finishedAnswer = result == CURLE_OK || transfer.refusedStatus;
        if (!finishedAnswer || status < 300 || status > 399 || !next.isValid()) {
            return std::nullopt;
        }
        url = next;
    }
    return std::nullopt;
}

} // namespace vellomira
