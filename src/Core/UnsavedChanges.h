#pragma once

namespace vellomira {

// Implemented beside VellomiraFeature by a utility that keeps data of its own on disk: when a
// stop cannot write everything, the utility keeps the rest in memory and says so here, and the
// program tries again before it exits instead of losing it.
class UnsavedChanges {
public:
    virtual ~UnsavedChanges() = default;

    // Changes kept in memory that are not on disk.
    virtual bool hasUnsavedChanges() const = 0;

    // Tries once more to write them while the utility is stopped; true when nothing is left
    // unsaved (also when there was nothing to write).
    virtual bool saveUnsavedChanges() = 0;
};

} // namespace vellomira
