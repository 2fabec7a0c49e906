#pragma once

#include "Host/WebFetcher.h"

#include <QList>
#include <functional>
#include <map>
#include <mutex>

namespace vellomira {

// Web answers a test scripts by URL; every other URL fails. Records what was asked; a request
// made after a stop was requested never goes out, so it is not recorded.
class MemoryWebFetcher final : public WebFetcher {
public:
    std::optional<QByteArray> get(const QUrl& url, qint64 byteLimit, std::stop_token stop) override;

    void respond(const QUrl& url, const QByteArray& body);
    void fail(const QUrl& url);
    // Called with each URL while its answer is on its way, on the thread that asked; what it
    // does happens during the download (the user switching something off, say). A stop
    // requested meanwhile makes the download end with nothing.
    std::function<void(const QUrl&)> whileDownloading;

    struct Request {
        QUrl url;
        qint64 byteLimit = 0;
    };
    QList<Request> requests() const;

private:
    mutable std::mutex mutex_;
    std::map<QUrl, QByteArray> bodies_;
    QList<Request> requests_;
};

} // namespace vellomira
