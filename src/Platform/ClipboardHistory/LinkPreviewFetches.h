#pragma once

#include "Platform/ClipboardHistory/LinkPreview.h"

#include <QList>
#include <QUrl>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vellomira {

class Scheduler;
class WebFetcher;
class WorkQueue;
class WorkQueueFactory;

// The link previews of the clipboard history, a few at a time, each download on a queue of
// its own: one slow site holds back no other title. Previews beyond the bound wait their turn
// on the main thread. Cancelling drops the waiting ones and stops those under way before their
// next request; a preview under way still finishes, with what it had before the stop.
// Main thread only.
class LinkPreviewFetches {
public:
    // At most this many previews download at once.
    static constexpr int concurrentFetches = 4;

    struct Request {
        QUuid id;
        QUrl url;
        // The run of the utility that asked; its result is dropped by any other.
        QUuid run;
    };
    // Told on the main thread when a preview that started has ended.
    using Finished = std::function<void(const Request&, const std::optional<LinkPreview::Page>&)>;

    LinkPreviewFetches(WorkQueueFactory& queues, const QString& label,
                       std::shared_ptr<WebFetcher> fetcher, std::shared_ptr<Scheduler> scheduler,
                       Finished finished);
    // Stops the previews under way and waits for them to end, which a stop makes quick.
    ~LinkPreviewFetches();
    LinkPreviewFetches(const LinkPreviewFetches&) = delete;
    LinkPreviewFetches& operator=(const LinkPreviewFetches&) = delete;

    void fetch(Request request);
    // The waiting previews, now dropped, in the order they were asked for.
    QList<Request> cancelAll();

    int runningCount() const;
    int waitingCount() const { return static_cast<int>(waiting_.size()); }

private:
    void startWaiting();

    const std::shared_ptr<WebFetcher> fetcher_;
    const std::shared_ptr<Scheduler> scheduler_;
    const Finished finished_;
    std::vector<std::unique_ptr<WorkQueue>> queues_;
    std::vector<WorkQueue*> idle_;
    std::deque<Request> waiting_;
    // Stopped by every cancel and replaced, so that later previews start afresh.
    std::stop_source stop_;
    // Lets results that come back from the queues find out whether this object still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
