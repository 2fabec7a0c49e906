#pragma once

#include <QtGlobal>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vellomira {

// A host made on its first use, once, whichever thread asks first; callers that ask meanwhile
// wait for it. A host that cannot be made (its module does not load) is asked for again by
// nobody: the failure is logged once and every later call gets none.
template <class Host>
class LazyHost {
public:
    // Throws (std::exception) when the host cannot be made.
    using Make = std::function<std::unique_ptr<Host>()>;

    explicit LazyHost(Make make) : make_(std::move(make)) {}

    // None when the host could not be made.
    Host* get() {
        std::call_once(once_, [this] {
            try {
                host_ = make_();
            } catch (const std::exception& error) {
                // The callers give the seam's own failure (no download, no sound, no sound
                // server), which they already handle; the reason is for whoever reads the log.
                qWarning("%s", error.what());
            }
        });
        return host_.get();
    }

private:
    std::once_flag once_;
    const Make make_;
    std::unique_ptr<Host> host_;
};

} // namespace vellomira
