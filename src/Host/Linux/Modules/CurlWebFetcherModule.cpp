#include "Host/Linux/CurlWebFetcher.h"
#include "Host/Linux/HostModuleFactories.h"

vellomira::WebFetcher* vellomira_make_web_fetcher(const vellomira::CurlWebFetcher::Policy& policy) {
    return new vellomira::CurlWebFetcher(policy);
}
