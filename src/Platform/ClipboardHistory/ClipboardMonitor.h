#pragma once

#include "Host/Scheduler.h"
#include "Platform/ClipboardHistory/CapturedPasteboard.h"
#include "Platform/ClipboardHistory/SourceApp.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class Pasteboard;

// Watches the pasteboard while the history runs: at every new change count it asks the
// capture policy whether the change may be kept, reads only what it may keep and hands it on.
// Nothing but the types and markers of a change is read before the policy allows it; promised,
// dynamic and source-marker types are never read; and no change costs more than the history's
// size limit to read. Main thread only; dropping the monitor stops it.
class ClipboardMonitor {
public:
    struct Context {
        bool paused = false;
        bool ignorePrivate = false;
    };

    ClipboardMonitor(std::shared_ptr<Pasteboard> pasteboard, Scheduler& scheduler, double interval,
                     std::function<Context()> context,
                     std::function<std::optional<SourceApp>()> frontmostApp,
                     std::function<void(const CapturedPasteboard&)> onCapture);

    // Polls every interval from now on; what is on the pasteboard now is not captured.
    void start();
    // Deals with one possible change.
    void poll();

    // The change count last dealt with; the program sets it after writing the pasteboard
    // itself, so that its own write is not captured.
    qint64 lastChangeCount = 0;

    bool isPolling() const { return timer_.isActive(); }

private:
    // What was read of one change: per item and type, the data, where there was any.
    struct Reading {
        std::vector<std::vector<std::optional<QByteArray>>> data;
        // Some read passed the limit: the change is larger than the history keeps whole.
        bool overLimit = false;
    };
    // Absent when the change could not be read.
    std::optional<Reading> readWithinLimit(qint64 changeCount,
                                           const std::vector<QStringList>& itemTypes) const;

    std::shared_ptr<Pasteboard> pasteboard_;
    Scheduler& scheduler_;
    const double interval_;
    std::function<Context()> context_;
    std::function<std::optional<SourceApp>()> frontmostApp_;
    std::function<void(const CapturedPasteboard&)> onCapture_;
    ScopedTimer timer_;
};

} // namespace vellomira
