#include "App/UpdateSettings.h"

#include <QPointer>

namespace vellomira {

UpdateSettings::UpdateSettings(std::shared_ptr<Updater> updater, QObject* parent)
    : QObject(parent), updater_(std::move(updater)) {
    if (updater_) {
        const QPointer<UpdateSettings> self(this);
        updater_->observeAutomaticChecks([self] {
            if (self) {
                Q_EMIT self->changed();
            }
        });
    }
}

bool UpdateSettings::automaticallyChecksForUpdates() const {
    return updater_ && updater_->automaticallyChecksForUpdates();
}

void UpdateSettings::setAutomaticallyChecksForUpdates(bool on) {
    if (updater_) {
        updater_->setAutomaticallyChecksForUpdates(on);
    }
}

} // namespace vellomira
