#include "Host/Linux/LazyWebFetcher.h"

#include "Host/Linux/HostModuleFactories.h"

namespace vellomira {

LazyWebFetcher::LazyWebFetcher(LazyHost<WebFetcher>::Make make) : host_(std::move(make)) {}

LazyWebFetcher::LazyWebFetcher(CurlWebFetcher::Policy policy, std::vector<QString> directories)
    : LazyWebFetcher([policy = std::move(policy), directories = std::move(directories)] {
          auto* make = HostModule::function<decltype(vellomira_make_web_fetcher)>(
              QLatin1String(webFetcherModule), webFetcherFactory, directories);
          return std::unique_ptr<WebFetcher>(make(policy));
      }) {}

std::optional<QByteArray> LazyWebFetcher::get(const QUrl& url, qint64 byteLimit,
                                              std::stop_token stop) {
    WebFetcher* fetcher = host_.get();
    if (fetcher == nullptr) {
        return std::nullopt;
    }
    return fetcher->get(url, byteLimit, std::move(stop));
}

} // namespace vellomira
