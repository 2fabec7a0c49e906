#include "Host/Memory/MemoryPasteboard.h"

#include <utility>

namespace vellomira {

void MemoryPasteboard::read(std::function<void()> task, std::function<void()> done) {
    if (holdingReads_) {
        heldReads_.emplace_back(std::move(task), std::move(done));
        return;
    }
    task();
    done();
}

int MemoryPasteboard::runHeldReads() {
    // Those waiting now: reads that they start in turn wait for the next call.
    const auto waiting = std::exchange(heldReads_, {});
    for (const auto& [task, done] : waiting) {
        task();
        done();
    }
    return static_cast<int>(waiting.size());
}

QStringList MemoryPasteboard::types(qint64 changeCount) const {
    QStringList types;
    if (changeCount != changeCount_) {
        return types;
    }
    for (const Item& item : items_) {
        for (const Representation& representation : item) {
            if (!types.contains(representation.type)) {
                types.append(representation.type);
            }
        }
    }
    return types;
}

std::vector<QStringList> MemoryPasteboard::itemTypes(qint64 changeCount, qint64 /*limit*/) const {
    // Items are told apart without reading anything here.
    std::vector<QStringList> types;
    if (changeCount != changeCount_) {
        return types;
    }
    for (const Item& item : items_) {
        QStringList itemTypes;
        for (const Representation& representation : item) {
            itemTypes.append(representation.type);
        }
        types.push_back(itemTypes);
    }
    return types;
}

const Pasteboard::Representation* MemoryPasteboard::find(qint64 changeCount, int item,
                                                         const QString& type) const {
    if (changeCount != changeCount_ || item < 0 || item >= static_cast<int>(items_.size()) ||
        unavailable_.contains(type)) {
        return nullptr;
    }
    for (const Representation& representation : items_[static_cast<size_t>(item)]) {
        if (representation.type == type) {
            return &representation;
        }
    }
    return nullptr;
}

Pasteboard::Read MemoryPasteboard::data(qint64 changeCount, int item, const QString& type,
                                        qint64 limit) const {
    ++dataReads_;
    if (vanishAfter_ == 0) {
        auto* self = const_cast<MemoryPasteboard*>(this);
        self->items_.clear();
        ++self->changeCount_;
    }
    if (vanishAfter_ >= 0) {
        --vanishAfter_;
    }
    const Representation* found = find(changeCount, item, type);
    if (found == nullptr) {
        return Read::none();
    }
    if (stalled_.contains(type)) {
        return Read::failed();
    }
    if (found->data.size() > limit) {
        transferred_ += knowsSizes_ ? 0 : limit;
        return Read::tooLarge();
    }
    transferred_ += found->data.size();
    return Read::of(found->data);
}

void MemoryPasteboard::clearContents() {
    items_.clear();
    unavailable_.clear();
    ++changeCount_;
}

namespace {

struct PreparedItems final : Pasteboard::Prepared {
    std::vector<Pasteboard::Item> items;
};

} // namespace

std::shared_ptr<const Pasteboard::Prepared>
MemoryPasteboard::prepare(std::vector<Item> items) const {
    auto prepared = std::make_shared<PreparedItems>();
    prepared->items = std::move(items);
    ++prepares_;
    return prepared;
}

bool MemoryPasteboard::writePrepared(const std::shared_ptr<const Prepared>& prepared) {
    const auto* made = dynamic_cast<const PreparedItems*>(prepared.get());
    if (refusingWrites_ || made == nullptr) {
        return false;
    }
    ++writes_;
    items_ = made->items;
    ++changeCount_;
    return true;
}

void MemoryPasteboard::copy(std::vector<Item> items) {
    copyWithUnavailable(std::move(items), {});
}

void MemoryPasteboard::copyWithUnavailable(std::vector<Item> items, QStringList unavailableTypes) {
    items_ = std::move(items);
    unavailable_ = std::move(unavailableTypes);
    ++changeCount_;
    if (tellingChanges_ && told_) {
        told_();
    }
}

} // namespace vellomira
