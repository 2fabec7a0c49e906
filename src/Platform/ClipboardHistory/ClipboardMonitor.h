#pragma once

#include "Features/ClipboardHistory/CapturePolicy.h"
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
// size limit to read. The reads are made on the pasteboard's reader, so that an owner that is
// slow to answer holds up nothing here; the policy decides, and the change is handed on, on the
// main thread once the reads have come back. A change replaced while it was read is dropped: its
// successor is dealt with at the next poll. Main thread only; dropping the monitor stops it, and
// reads still under way then come back to nothing.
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

    ~ClipboardMonitor();
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    // How long changes told after a look are gathered into one look at the end.
    static constexpr double gatherSeconds = 0.25;

    // Polls every interval from now on, when the change count moved since the last look, and
    // whenever the pasteboard tells of a change: at once after a quiet time, else at the end of
    // the gathering that the look before began; what is on the pasteboard now is not captured.
    void start();
    // Deals with one possible change: starts reading it, when there is a new one.
    void poll();

    // The change count last dealt with; the program sets it after writing the pasteboard
    // itself, so that its own write is not captured.
    qint64 lastChangeCount = 0;

    bool isPolling() const { return timer_.isActive(); }
    // Some change is being read.
    bool isReading() const { return reading_ > 0; }

private:
    // What was read of one change: per item and type, the data, where there was any.
    struct Reading {
        std::vector<std::vector<std::optional<QByteArray>>> data;
        // Some read passed the limit: the change is larger than the history keeps whole.
        bool overLimit = false;
    };
    // What one poll learnt before the data is read.
    struct Change {
        qint64 changeCount = 0;
        std::optional<SourceApp> source;
        Context context;
        CaptureInput input;
    };
    void told();
    // Ends a gathering of told changes: looks once when any came, and gathers on.
    void gathered();
    void typesRead(qint64 changeCount, const QStringList& offered,
                   const std::optional<SourceApp>& source);
    void dataRead(const Change& change, std::optional<CapturedPasteboard> kept);
    // On the reader: what of a change read whole is kept, if anything.
    static std::optional<CapturedPasteboard> kept(const Change& change,
                                                  const std::vector<QStringList>& itemTypes,
                                                  std::optional<Reading> read);
    // On the reader. Absent when the change could not be read.
    static std::optional<Reading> readWithinLimit(const Pasteboard& pasteboard, qint64 changeCount,
                                                  const std::vector<QStringList>& itemTypes);

    std::shared_ptr<Pasteboard> pasteboard_;
    Scheduler& scheduler_;
    const double interval_;
    std::function<Context()> context_;
    std::function<std::optional<SourceApp>()> frontmostApp_;
    std::function<void(const CapturedPasteboard&)> onCapture_;
    ScopedTimer timer_;
    int reading_ = 0;
    // A look at a change the pasteboard told of waits on the main thread.
    bool lookPosted_ = false;
    // Told changes are being gathered: a look was made less than gatherSeconds ago.
    ScopedTimer gathering_;
    // Some change was told during this gathering.
    bool toldMeanwhile_ = false;
    // Lets reads that come back find out whether the monitor still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
