#pragma once

#include "Host/Pasteboard.h"

#include <atomic>

namespace vellomira {

// A pasteboard in memory: tests copy into it as other programs would, read what the program
// wrote, and make it refuse writes, lose its contents in the middle of a read, hide sizes until
// the data is sent, stop answering, or keep reads waiting until the test lets them run. Its
// reader is the calling thread: reads run at once unless held.
class MemoryPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return changeCount_; }
    void tellChanges(std::function<void()> told) override { told_ = std::move(told); }
    void read(std::function<void()> task, std::function<void()> done) override;
    QStringList types(qint64 changeCount) const override;
    std::vector<QStringList> itemTypes(qint64 changeCount, qint64 limit) const override;
    Read data(qint64 changeCount, int item, const QString& type, qint64 limit) const override;
    void clearContents() override;
    std::shared_ptr<const Prepared> prepare(std::vector<Item> items) const override;
    bool writePrepared(const std::shared_ptr<const Prepared>& prepared) override;

    // Another program copies: the contents are replaced and the change count moves.
    void copy(std::vector<Item> items);
    // A representation whose type is offered but whose data cannot be had (a promise the
    // source does not keep, a source that quit).
    void copyWithUnavailable(std::vector<Item> items, QStringList unavailableTypes);

    const std::vector<Item>& contents() const { return items_; }

    // Whether other programs' copies are told as they are made, as the X11 display tells them;
    // by default they are only found by polling.
    void setTellingChanges(bool telling) { tellingChanges_ = telling; }
    void setRefusingWrites(bool refusing) { refusingWrites_ = refusing; }
    // After `reads` more data reads, another program replaces the contents with nothing.
    void vanishAfterReads(int reads) { vanishAfter_ = reads; }
    // Whether sizes are told before the data is sent. A read over its limit costs nothing when
    // they are; when they are not, it costs the limit before it is abandoned.
    void setKnowsSizes(bool knows) { knowsSizes_ = knows; }
    // Reads of these types, in every later copy, find the owner not answering.
    void stallReadsOf(QStringList types) { stalled_ = std::move(types); }

    // While holding, tasks given to read() wait, as they do behind an owner that is slow to
    // answer; runHeldReads() runs those that wait now, each followed by its `done`, and tells
    // how many ran.
    void holdReads(bool holding) { holdingReads_ = holding; }
    int runHeldReads();
    int heldReadCount() const { return static_cast<int>(heldReads_.size()); }

    int dataReadCount() const { return dataReads_; }
    // The bytes every read so far has cost, kept or not.
    qint64 transferredBytes() const { return transferred_; }
    int writeCount() const { return writes_; }
    // How many writes were prepared: a large one is prepared in a task before it is written.
    int prepareCount() const { return prepares_; }

private:
    const Representation* find(qint64 changeCount, int item, const QString& type) const;

    std::vector<Item> items_;
    QStringList unavailable_;
    QStringList stalled_;
    std::atomic<qint64> changeCount_ = 0;
    std::function<void()> told_;
    bool tellingChanges_ = false;
    bool refusingWrites_ = false;
    bool knowsSizes_ = true;
    mutable int vanishAfter_ = -1;
    mutable int dataReads_ = 0;
    mutable qint64 transferred_ = 0;
    int writes_ = 0;
    mutable std::atomic<int> prepares_ = 0;
    bool holdingReads_ = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> heldReads_;
};

} // namespace vellomira
