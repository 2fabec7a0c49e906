#pragma once

#include "Features/FinderCut/FinderInstance.h"

#include <QUuid>
#include <cstdint>
#include <optional>

namespace vellomira {

// What has the keyboard when a key arrives, as the caller sees it.
class FinderCutContext {
public:
    enum class Kind {
        // A file view with a selection has the keyboard (the situation of a cut).
        fileSelection,
        // A window that can receive files has the keyboard (the situation of a paste).
        destination,
        // A text field or similar editor has the keyboard.
        text,
        otherApplication,
        unknown,
    };

    static FinderCutContext fileSelection(FinderInstance finder, QUuid selectionIdentity) {
        return FinderCutContext(Kind::fileSelection, finder, selectionIdentity);
    }
    static FinderCutContext destination(FinderInstance finder) {
        return FinderCutContext(Kind::destination, finder, QUuid());
    }
    static FinderCutContext text() { return FinderCutContext(Kind::text, std::nullopt, QUuid()); }
    static FinderCutContext otherApplication() {
        return FinderCutContext(Kind::otherApplication, std::nullopt, QUuid());
    }
    static FinderCutContext unknown() {
        return FinderCutContext(Kind::unknown, std::nullopt, QUuid());
    }

    Kind kind() const { return kind_; }
    // The file-manager instance of a fileSelection or destination; nothing otherwise.
    const std::optional<FinderInstance>& finder() const { return finder_; }
    // The selection of a fileSelection; null otherwise.
    QUuid selectionIdentity() const { return selectionIdentity_; }

    friend bool operator==(const FinderCutContext&, const FinderCutContext&) = default;

private:
    FinderCutContext(Kind kind, std::optional<FinderInstance> finder, QUuid selectionIdentity)
        : kind_(kind), finder_(finder), selectionIdentity_(selectionIdentity) {}

    Kind kind_;
    std::optional<FinderInstance> finder_;
    QUuid selectionIdentity_;
};

// The input of every operation of the cut machine, built by the caller for each call.
struct FinderCutEnvironment {
    FinderCutContext context = FinderCutContext::unknown();
    // The general pasteboard's change count as the caller knows it at this moment.
    std::int64_t changeCount = 0;
    // The utility is switched on.
    bool isEnabled = false;
    // The accessibility permission is granted.
    bool hasPermission = false;

    FinderCutEnvironment(FinderCutContext context_, std::int64_t changeCount_, bool isEnabled_,
                         bool hasPermission_)
        : context(context_), changeCount(changeCount_), isEnabled(isEnabled_),
          hasPermission(hasPermission_) {}

    bool isAllowed() const { return isEnabled && hasPermission; }

    friend bool operator==(const FinderCutEnvironment&, const FinderCutEnvironment&) = default;
};

} // namespace vellomira
