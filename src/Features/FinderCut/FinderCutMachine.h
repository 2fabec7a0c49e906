#pragma once

#include "Features/FinderCut/FinderCutContext.h"
#include "Features/FinderCut/FinderInstance.h"

#include <QUuid>
#include <cstdint>
#include <optional>

namespace vellomira {

class FinderCutMachine;

// A cut waiting for its copy to be proven. Only the machine makes requests; each gets a
// generation of its own, so two requests are never equal, and a confirmation meant for an
// earlier cut can not arm a later one.
class FinderCopyRequest {
public:
    QUuid generation() const { return generation_; }
    const FinderInstance& finder() const { return finder_; }
    QUuid selectionIdentity() const { return selectionIdentity_; }
    // The pasteboard change count when the cut was asked for.
    std::int64_t initialChangeCount() const { return initialChangeCount_; }

    friend bool operator==(const FinderCopyRequest&, const FinderCopyRequest&) = default;

private:
    friend class FinderCutMachine;
    FinderCopyRequest(QUuid generation, FinderInstance finder, QUuid selectionIdentity,
                      std::int64_t initialChangeCount)
        : generation_(generation), finder_(finder), selectionIdentity_(selectionIdentity),
          initialChangeCount_(initialChangeCount) {}

    QUuid generation_;
    FinderInstance finder_;
    QUuid selectionIdentity_;
    std::int64_t initialChangeCount_;
};

// A copy that the caller has proven on the pasteboard.
struct VerifiedFinderCopy {
    FinderInstance finder;
    QUuid selectionIdentity;
    // Drawn by the caller for each proven copy.
    QUuid copyIdentity;
    // The pasteboard change count that holds the proven copy.
    std::int64_t changeCount = 0;

    VerifiedFinderCopy(FinderInstance finder_, QUuid selectionIdentity_, QUuid copyIdentity_,
                       std::int64_t changeCount_)
        : finder(finder_), selectionIdentity(selectionIdentity_), copyIdentity(copyIdentity_),
          changeCount(changeCount_) {}

    friend bool operator==(const VerifiedFinderCopy&, const VerifiedFinderCopy&) = default;
};

// The one pending cut between a cut key and a paste key.
class FinderCutState {
public:
    enum class Kind { awaitingCopy, armed, idle };

    static FinderCutState awaitingCopy(FinderCopyRequest request) {
        return FinderCutState(Kind::awaitingCopy, request, std::nullopt);
    }
    static FinderCutState armed(VerifiedFinderCopy copy) {
        return FinderCutState(Kind::armed, std::nullopt, copy);
    }
    static FinderCutState idle() { return FinderCutState(Kind::idle, std::nullopt, std::nullopt); }

    Kind kind() const { return kind_; }
    // The request of awaitingCopy; nothing otherwise.
    const std::optional<FinderCopyRequest>& request() const { return request_; }
    // The copy of armed; nothing otherwise.
    const std::optional<VerifiedFinderCopy>& copy() const { return copy_; }

    friend bool operator==(const FinderCutState&, const FinderCutState&) = default;

private:
    FinderCutState(Kind kind, std::optional<FinderCopyRequest> request,
                   std::optional<VerifiedFinderCopy> copy)
        : kind_(kind), request_(request), copy_(copy) {}

    Kind kind_;
    std::optional<FinderCopyRequest> request_;
    std::optional<VerifiedFinderCopy> copy_;
};

// What the caller must do with a key.
class FinderCutEffect {
public:
    enum class Kind {
        // Swallow the key, have the file manager copy the selection, then report the outcome
        // with confirmCopy.
        copyInFinder,
        // Swallow the key and have the file manager move the copied files into the
        // destination.
        moveInFinder,
        // Let the key go on unchanged.
        passThrough,
    };

    static FinderCutEffect copyInFinder(FinderCopyRequest request) {
        return FinderCutEffect(Kind::copyInFinder, request, std::nullopt);
    }
    static FinderCutEffect moveInFinder(VerifiedFinderCopy copy) {
        return FinderCutEffect(Kind::moveInFinder, std::nullopt, copy);
    }
    static FinderCutEffect passThrough() {
        return FinderCutEffect(Kind::passThrough, std::nullopt, std::nullopt);
    }

    Kind kind() const { return kind_; }
    const std::optional<FinderCopyRequest>& request() const { return request_; }
    const std::optional<VerifiedFinderCopy>& copy() const { return copy_; }

    friend bool operator==(const FinderCutEffect&, const FinderCutEffect&) = default;

private:
    FinderCutEffect(Kind kind, std::optional<FinderCopyRequest> request,
                    std::optional<VerifiedFinderCopy> copy)
        : kind_(kind), request_(request), copy_(copy) {}

    Kind kind_;
    std::optional<FinderCopyRequest> request_;
    std::optional<VerifiedFinderCopy> copy_;
};

// Decides, for each cut and paste key, whether the key passes on or the caller must act,
// and keeps the one pending cut between the two keys. It performs no input or output: the
// caller reports what it saw in a FinderCutEnvironment for every call.
class FinderCutMachine {
public:
    FinderCutMachine() = default;

    const FinderCutState& state() const { return state_; }

    // A cut key arrived. Every cut drops what was pending, whatever it answers.
    FinderCutEffect cut(const FinderCutEnvironment& environment);

    // The outcome of the copy that copyInFinder(request) asked for; `verifiedCopy` is absent
    // when the copy could not be proven. Ignored unless `request` is still the one awaited.
    void confirmCopy(const FinderCopyRequest& request,
                     const std::optional<VerifiedFinderCopy>& verifiedCopy,
                     const FinderCutEnvironment& environment);

    // A paste key arrived. `revalidatedCopy` is the copy the caller has just found still
    // valid. Every paste consumes the pending cut, whether or not it leads to a move.
    FinderCutEffect paste(const FinderCutEnvironment& environment,
                          const std::optional<VerifiedFinderCopy>& revalidatedCopy);

    // Re-checks the pending cut against a newer environment without a key, and drops it
    // when it no longer fits.
    void observe(const FinderCutEnvironment& environment);

    // Drops the pending cut.
    void invalidate() { state_ = FinderCutState::idle(); }

private:
    FinderCutState state_ = FinderCutState::idle();
};

} // namespace vellomira
