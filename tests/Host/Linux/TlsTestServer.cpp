#include "TlsTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellomira::test {

namespace {

void addExtension(X509* certificate, int id, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed certificate that is its own authority, for the loopback names.
X509* makeCertificate(EVP_PKEY* key) {
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2");
    addExtension(certificate, NID_subject_key_identifier, "hash");
    X509_sign(certificate, key, EVP_sha256());
    return certificate;
}

bool sendAll(SSL* ssl, const QByteArray& data) {
    return data.isEmpty() || SSL_write(ssl, data.constData(), static_cast<int>(data.size())) > 0;
}

} // namespace

TlsTestServer::TlsTestServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = makeCertificate(key);
    certificateFile_ = directory_.filePath(QStringLiteral("server.pem"));
    if (FILE* file = std::fopen(QFile::encodeName(certificateFile_).constData(), "w")) {
        PEM_write_X509(file, certificate);
        std::fclose(file);
    }
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate);
    SSL_CTX_use_PrivateKey(context_, key);
    X509_free(certificate);
    EVP_PKEY_free(key);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
    SSL_CTX_free(context_);
}

QString TlsTestServer::url(const char* path, const char* host) const {
    return QStringLiteral("https://") + QLatin1String(host) + QLatin1Char(':') +
           QString::number(port_) + QLatin1String(path);
}

void TlsTestServer::route(const QByteArray& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

QList<TlsTestServer::Request> TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TlsTestServer::waitForRequests(qsizetype count, double seconds) const {
    std::unique_lock lock(mutex_);
    return requested_.wait_for(lock, std::chrono::duration<double>(seconds),
                               [&] { return requests_.size() >= count; });
}

void TlsTestServer::serve() {
    // A client that stops reading at its size limit closes the connection while the answer is
    // still being written; the write must fail with EPIPE here, not end the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        ++connections_;
        answer(client);
        ::close(client);
    }
}

void TlsTestServer::answer(int client) {
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) <= 0) {
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    QByteArray received;
    char buffer[4096];
    while (!received.contains("\r\n\r\n") && received.size() < 65536) {
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        received.append(buffer, count);
    }
    const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
    Request request{requestLine.value(0), requestLine.value(1),
                    received.mid(received.indexOf("\r\n") + 2)};
    Route route{404, "not found", {}, false};
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
        requested_.notify_all();
        const auto it = routes_.find(request.path);
        if (it != routes_.end()) {
            route = it->second;
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
    if (!route.location.isEmpty()) {
        head += "Location: " + route.location + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(route.stall ? 100 : route.body.size()) +
            "\r\nConnection: close\r\n\r\n";
    if (sendAll(ssl, head) && !route.stall) {
        sendAll(ssl, route.body);
    }
    while (route.stall && !stopping_) {
        ::usleep(20000);
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

} // namespace vellomira::test
