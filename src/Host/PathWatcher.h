#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace vellomira {

// Tells when a path may have come to name another file or folder than before: what was there, or
// the folder it is in, was removed, moved or replaced. The one told looks at the path again: a
// change that leaves the same file there (its mode, say) may be told too. Main thread only.
class PathWatcher {
public:
    virtual ~PathWatcher() = default;

    // Destroying it ends the watch.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    // Calls `changed` on the main thread soon after each such change at `path`, for as long as the
    // returned watch lives, whatever comes to be at the path meanwhile.
    [[nodiscard]] virtual std::unique_ptr<Watch> watch(const QString& path,
                                                       std::function<void()> changed) = 0;
};

} // namespace vellomira
