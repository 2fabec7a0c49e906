#pragma once

#include <QUuid>
#include <cstdint>

namespace vellomira {

// One lifetime of one file-manager process. The generation is drawn anew whenever a new
// process is seen, so a copy made by a process that has since quit and been started again
// (possibly under the same process identifier) never matches.
struct FinderInstance {
    std::int32_t processID = 0;
    QUuid generation;

    FinderInstance() = default;
    FinderInstance(std::int32_t processID_, QUuid generation_)
        : processID(processID_), generation(generation_) {}

    friend bool operator==(const FinderInstance&, const FinderInstance&) = default;
};

} // namespace vellomira
