#pragma once

#include "Host/Announcer.h"

#include <QStringList>

namespace vellomira {

// Keeps every announcement, in order, for a test to read.
class MemoryAnnouncer final : public Announcer {
public:
    void announce(const QString& text) override { announced_.append(text); }
    const QStringList& announced() const { return announced_; }

private:
    QStringList announced_;
};

} // namespace vellomira
