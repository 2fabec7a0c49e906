#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace vellomira::test {

// An HTTPS server on 127.0.0.1 with a certificate made for the run (for "localhost",
// 127.0.0.1 and 127.0.0.2), answering scripted routes one request per connection. It serves
// only this machine's loopback address and stops with the object.
class TlsTestServer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray location;
        // Sends the headers, then nothing more until the server stops.
        bool stall = false;
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headers;
    };

    TlsTestServer();
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool isRunning() const { return listener_ >= 0; }
    int port() const { return port_; }
    // The PEM file of the certificate, for the client to trust.
    QString certificateFile() const { return certificateFile_; }
    QString url(const char* path, const char* host = "localhost") const;

    void route(const QByteArray& path, Route route);
    QList<Request> requests() const;
    // Waits until `count` requests have come in, at most `seconds`; false when they did not.
    bool waitForRequests(qsizetype count, double seconds) const;
    int connectionCount() const { return connections_; }

private:
    void serve();
    void answer(int client);

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    QString certificateFile_;
    QTemporaryDir directory_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable requested_;
    std::map<QByteArray, Route> routes_;
    QList<Request> requests_;
    std::thread thread_;
};

} // namespace vellomira::test
