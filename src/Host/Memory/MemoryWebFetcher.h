#pragma once

#include "Host/WebFetcher.h"

#include <QList>
#include <map>
#include <mutex>

namespace vellomira {

// Web answers a test scripts by URL; every other URL fails. Records what was asked.
class MemoryWebFetcher final : public WebFetcher {
public:
    std::optional<QByteArray> get(const QUrl& url, qint64 byteLimit) override;

    void respond(const QUrl& url, const QByteArray& body);
    void fail(const QUrl& url);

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
