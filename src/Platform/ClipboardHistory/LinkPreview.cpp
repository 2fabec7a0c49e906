#include "Platform/ClipboardHistory/LinkPreview.h"

#include "Features/ClipboardHistory/LinkPolicy.h"
#include "Host/WebFetcher.h"

#include <cstdint>
#include <span>

namespace vellomira::LinkPreview {

std::optional<Page> fetch(WebFetcher& fetcher, const QUrl& url, std::stop_token stop) {
    if (stop.stop_requested() || !LinkPolicy::allowsFetch(url)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> html = fetcher.get(url, pageByteLimit, stop);
    if (!html) {
        return std::nullopt;
    }
    Page page;
    page.title = LinkPolicy::title(*html);
    const std::optional<QUrl> icon = LinkPolicy::iconURL(*html, url);
    if (icon && !stop.stop_requested() && LinkPolicy::allowsFetch(*icon)) {
        page.icon = fetcher.get(*icon, iconByteLimit, stop);
    }
    return page;
}

bool allowsURL(const QUrl& url) {
    return LinkPolicy::allowsFetch(url);
}

bool allowsAddress(const QByteArray& address) {
    return LinkPolicy::isPublicAddress(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(address.constData()),
                                      static_cast<size_t>(address.size())));
}

} // namespace vellomira::LinkPreview
