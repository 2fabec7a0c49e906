#pragma once

#include "Host/Linux/CurlWebFetcher.h"
#include "Host/Linux/HostModule.h"
#include "Host/Linux/LazyHost.h"
#include "Host/WebFetcher.h"

namespace vellomira {

// The web fetcher the program uses: libcurl and its chain are loaded with its module on the
// first download. Without the module every download fails, as on a network failure. Thread-safe
// as the fetcher it forwards to: downloads run on work queues.
class LazyWebFetcher final : public WebFetcher {
public:
    explicit LazyWebFetcher(LazyHost<WebFetcher>::Make make);
    // The fetcher of the program's module, vetting every address with `policy`.
    explicit LazyWebFetcher(CurlWebFetcher::Policy policy,
                            std::vector<QString> directories = HostModule::standardDirectories());

    std::optional<QByteArray> get(const QUrl& url, qint64 byteLimit, std::stop_token stop) override;

private:
    LazyHost<WebFetcher> host_;
};

} // namespace vellomira
