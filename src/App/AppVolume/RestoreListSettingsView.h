#pragma once

#include "App/KeyedWidgets.h"

#include "App/AppVolume/RestoreListSettingsModel.h"

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellomira {

class AppVolumeFeature;

// One entry of a restore list: its name and "Volver a mostrar".
class RestoreListRow final : public QWidget {
    Q_OBJECT

public:
    explicit RestoreListRow(RestoreListSettingsModel& model, QWidget* parent = nullptr);

    void setRow(const RestoreListSettingsModel::Row& row);

    const QString& key() const { return key_; }
    QLabel* name() const { return name_; }
    QPushButton* button() const { return button_; }

private:
    QString key_;
    QLabel* name_ = nullptr;
    QPushButton* button_ = nullptr;
};

// A list of what the user took out of the mixer panel, each entry with a button that gives it
// back; with nothing in it the view takes no room at all. Made once; entries come and go
// without touching the others.
class RestoreListSettingsView : public QWidget {
    Q_OBJECT

public:
    RestoreListSettingsView(AppVolumeFeature& feature, RestoreListSettingsModel::List list,
                            QWidget* parent = nullptr);
    ~RestoreListSettingsView() override;

    RestoreListSettingsModel& model() { return *model_; }
    QLabel* heading() const { return heading_; }
    // The rows in the order shown.
    const std::vector<RestoreListRow*>& rows() const { return rows_.widgets(); }

private:
    void showRows();

    std::unique_ptr<RestoreListSettingsModel> model_;
    QLabel* heading_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    KeyedWidgets<RestoreListRow> rows_;
};

// The applications ignored from their rows in the panel.
class IgnoredAppsView final : public RestoreListSettingsView {
    Q_OBJECT

public:
    explicit IgnoredAppsView(AppVolumeFeature& feature, QWidget* parent = nullptr)
        : RestoreListSettingsView(feature, RestoreListSettingsModel::List::ignoredApps, parent) {}
};

// The input and output devices hidden from the panel, in one list.
class HiddenDevicesView final : public RestoreListSettingsView {
    Q_OBJECT

public:
    explicit HiddenDevicesView(AppVolumeFeature& feature, QWidget* parent = nullptr)
        : RestoreListSettingsView(feature, RestoreListSettingsModel::List::hiddenDevices, parent) {}
};

} // namespace vellomira
