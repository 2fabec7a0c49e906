#include "Host/Memory/MemoryWebFetcher.h"

namespace vellomira {

std::optional<QByteArray> MemoryWebFetcher::get(const QUrl& url, qint64 byteLimit,
                                                std::stop_token stop) {
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.append({url, byteLimit});
    }
    if (whileDownloading) {
        whileDownloading(url);
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto it = bodies_.find(url);
    if (it == bodies_.end()) {
        return std::nullopt;
    }
    return it->second.left(byteLimit);
}

void MemoryWebFetcher::respond(const QUrl& url, const QByteArray& body) {
    std::lock_guard lock(mutex_);
    bodies_[url] = body;
}

void MemoryWebFetcher::fail(const QUrl& url) {
    std::lock_guard lock(mutex_);
    bodies_.erase(url);
}

QList<MemoryWebFetcher::Request> MemoryWebFetcher::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace vellomira
