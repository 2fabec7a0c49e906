#include "Host/SessionEvents.h"

namespace vellomira {

std::unique_ptr<SessionEvents::Observation> SessionEvents::addObserver(const QStringList& names,
                                                                       Handler handler) {
    return observers_.add([names, handler = std::move(handler)](const QString& name) {
        if (names.contains(name) && handler) {
            handler(name);
        }
    });
}

void SessionEvents::deliverToObservers(const QString& name) {
    observers_.notify(name);
}

} // namespace vellomira
