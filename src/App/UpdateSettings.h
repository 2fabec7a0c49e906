#pragma once

#include "App/Updater.h"

#include <QObject>
#include <memory>

namespace vellomira {

// The automatic-update setting that the settings page shows: the updater's flag, or off and
// unchangeable without an updater. Announces every change the updater reports. Main thread.
class UpdateSettings final : public QObject {
    Q_OBJECT

public:
    explicit UpdateSettings(std::shared_ptr<Updater> updater = nullptr, QObject* parent = nullptr);

    Updater* updater() const { return updater_.get(); }
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<Updater> updater_;
};

} // namespace vellomira
