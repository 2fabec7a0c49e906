#pragma once

#include "Host/Linux/DesktopEntries.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"

#include <QCoreApplication>
#include <memory>

namespace vellomira::test {

// An index of desktop entries whose reads are run by the test, on its own thread and virtual
// time: nothing is read until settle(), which takes in what the folders told (the event loop
// hears of it), runs the index's queue and brings its results back. For tests of what the
// index serves, not of how it reads.
class SettledDesktopEntries {
public:
    explicit SettledDesktopEntries(DesktopEntries::Places places,
                                   DesktopEntries::AddWatch addWatch = {})
        : entries(std::make_shared<DesktopEntries>(std::move(places), scheduler,
                                                   std::make_unique<ManualWorkQueue>(queue),
                                                   std::move(addWatch))) {}

    // Until nothing is left to do.
    void settle() {
        for (bool busy = true; busy;) {
            QCoreApplication::processEvents();
            busy = queue->drain() > 0;
            busy = scheduler.runPending() > 0 || busy;
        }
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    const std::shared_ptr<ManualWorkQueue::State> queue =
        std::make_shared<ManualWorkQueue::State>();
    const std::shared_ptr<DesktopEntries> entries;
};

} // namespace vellomira::test
