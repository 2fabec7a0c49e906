#pragma once

#include "Host/Announcer.h"

#include <QPointer>

namespace vellomira {

// Qt of this release has no announcement event: the text goes to the element that shows it
// (the panel's status area), whose accessible name becomes the text, and an alert about that
// element is sent to the assistive technologies listening.
class QtAnnouncer final : public Announcer {
public:
    // The element that shows announcements; nothing is sent while there is none.
    void setTarget(QObject* target) { target_ = target; }
    void announce(const QString& text) override;

private:
    QPointer<QObject> target_;
};

} // namespace vellomira
