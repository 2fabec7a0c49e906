#pragma once

#include "App/MainWindowModel.h"
#include "App/SettingsPageModel.h"

#include <QWidget>

namespace vellomira {

// The settings page: login, updates, the Accessibility permission with its check, support and
// the version. Lays out what SettingsPageModel says; rebuilt on every change it reads.
class SettingsPage final : public QWidget {
    Q_OBJECT

public:
    SettingsPage(AppModel& model, UpdateSettings& updates, BundleInfo bundle,
                 MainWindowModel& window, QWidget* parent = nullptr);

    const SettingsPageModel& pageModel() const { return page_; }

public Q_SLOTS:
    void rebuild();

private:
    MainWindowModel& window_;
    SettingsPageModel page_;
    QWidget* content_ = nullptr;
};

} // namespace vellomira
