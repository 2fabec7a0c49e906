#include "Host/Linux/QtAnnouncer.h"

#include <QAccessible>

namespace vellomira {

void QtAnnouncer::announce(const QString& text) {
    if (target_.isNull() || !QAccessible::isActive()) {
        return;
    }
    target_->setProperty("accessibleName", text);
    QAccessibleEvent alert(target_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace vellomira
