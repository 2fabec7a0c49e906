#include "Platform/ClipboardHistory/LinkPreviewFetches.h"

#include "Host/Scheduler.h"
#include "Host/WebFetcher.h"
#include "Host/WorkQueue.h"

namespace vellomira {

LinkPreviewFetches::LinkPreviewFetches(WorkQueueFactory& queues, const QString& label,
                                       std::shared_ptr<WebFetcher> fetcher,
                                       std::shared_ptr<Scheduler> scheduler, Finished finished)
    : fetcher_(std::move(fetcher)), scheduler_(std::move(scheduler)),
      finished_(std::move(finished)) {
    for (int i = 0; i < concurrentFetches; ++i) {
        queues_.push_back(queues.make(label));
        idle_.push_back(queues_.back().get());
    }
}

LinkPreviewFetches::~LinkPreviewFetches() {
    // Before the queues go: each one waits for its download to end.
    stop_.request_stop();
}

int LinkPreviewFetches::runningCount() const {
    return static_cast<int>(queues_.size() - idle_.size());
}

void LinkPreviewFetches::fetch(Request request) {
    waiting_.push_back(std::move(request));
    startWaiting();
}

QList<LinkPreviewFetches::Request> LinkPreviewFetches::cancelAll() {
    QList<Request> dropped(waiting_.begin(), waiting_.end());
    waiting_.clear();
    stop_.request_stop();
    stop_ = std::stop_source();
    return dropped;
}

void LinkPreviewFetches::startWaiting() {
    while (!idle_.empty() && !waiting_.empty()) {
        WorkQueue* queue = idle_.back();
        idle_.pop_back();
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        const std::weak_ptr<int> alive = alive_;
        queue->async([fetcher = fetcher_, scheduler = scheduler_, stop = stop_.get_token(), alive,
                      queue, request = std::move(request), this] {
            std::optional<LinkPreview::Page> page = LinkPreview::fetch(*fetcher, request.url, stop);
            scheduler->post([alive, queue, request, page = std::move(page), this] {
                if (!alive.lock()) {
                    return;
                }
                idle_.push_back(queue);
                finished_(request, page);
                startWaiting();
            });
        });
    }
}

} // namespace vellomira
