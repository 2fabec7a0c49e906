#include "Features/FinderCut/FinderCutMachine.h"

namespace vellomira {

FinderCutEffect FinderCutMachine::cut(const FinderCutEnvironment& environment) {
    state_ = FinderCutState::idle();
    const FinderCutContext& context = environment.context;
    if (!environment.isAllowed() || context.kind() != FinderCutContext::Kind::fileSelection) {
        return FinderCutEffect::passThrough();
    }
    const FinderCopyRequest request(QUuid::createUuid(), *context.finder(),
                                    context.selectionIdentity(), environment.changeCount);
    state_ = FinderCutState::awaitingCopy(request);
    return FinderCutEffect::copyInFinder(request);
}

void FinderCutMachine::confirmCopy(const FinderCopyRequest& request,
                                   const std::optional<VerifiedFinderCopy>& verifiedCopy,
                                   const FinderCutEnvironment& environment) {
    if (state_.kind() != FinderCutState::Kind::awaitingCopy || state_.request() != request) {
        return;
    }
    state_ = FinderCutState::idle();
    if (!environment.isAllowed()) {
        return;
    }
    if (environment.context !=
        FinderCutContext::fileSelection(request.finder(), request.selectionIdentity())) {
        return;
    }
    if (!verifiedCopy) {
        return;
    }
    const VerifiedFinderCopy& copy = *verifiedCopy;
    if (copy.finder != request.finder() || copy.selectionIdentity != request.selectionIdentity()) {
        return;
    }
    // The pasteboard must have changed since the cut (the file manager did write) and not
    // since the proof (nobody wrote after it).
    if (copy.changeCount == request.initialChangeCount() ||
        copy.changeCount != environment.changeCount) {
        return;
    }
    state_ = FinderCutState::armed(copy);
}

FinderCutEffect FinderCutMachine::paste(const FinderCutEnvironment& environment,
                                        const std::optional<VerifiedFinderCopy>& revalidatedCopy) {
    const FinderCutState taken = state_;
    state_ = FinderCutState::idle();
    if (!environment.isAllowed() || taken.kind() != FinderCutState::Kind::armed) {
        return FinderCutEffect::passThrough();
    }
    const VerifiedFinderCopy& copy = *taken.copy();
    if (environment.context != FinderCutContext::destination(copy.finder) ||
        environment.changeCount != copy.changeCount || revalidatedCopy != copy) {
        return FinderCutEffect::passThrough();
    }
    return FinderCutEffect::moveInFinder(copy);
}

void FinderCutMachine::observe(const FinderCutEnvironment& environment) {
    if (!environment.isAllowed()) {
        state_ = FinderCutState::idle();
        return;
    }
    const FinderCutContext& context = environment.context;
    switch (state_.kind()) {
    case FinderCutState::Kind::idle:
        return;
    case FinderCutState::Kind::awaitingCopy: {
        const FinderCopyRequest& request = *state_.request();
        if (environment.changeCount != request.initialChangeCount() ||
            context !=
                FinderCutContext::fileSelection(request.finder(), request.selectionIdentity())) {
            state_ = FinderCutState::idle();
        }
        return;
    }
    case FinderCutState::Kind::armed: {
        const VerifiedFinderCopy& copy = *state_.copy();
        // Any selection in the same file-manager instance keeps the cut: the user may look
        // around before choosing where to paste.
        const bool sameFinder = (context.kind() == FinderCutContext::Kind::fileSelection ||
                                 context.kind() == FinderCutContext::Kind::destination) &&
                                context.finder() == copy.finder;
        if (!sameFinder || environment.changeCount != copy.changeCount) {
            state_ = FinderCutState::idle();
        }
        return;
    }
    }
}

} // namespace vellomira
