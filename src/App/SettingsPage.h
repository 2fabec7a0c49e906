#pragma once

#include "App/MainWindowModel.h"
#include "App/SettingsPageModel.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace vellomira {

// The settings page: login, updates, whether Vellomira can drive other windows with its check,
// support and the version. Its controls are made once; every change it reads updates the ones
// whose state or text changed, so a control keeps its focus and nothing flickers.
class SettingsPage final : public QWidget {
    Q_OBJECT

public:
    SettingsPage(AppModel& model, UpdateSettings& updates, BundleInfo bundle,
                 MainWindowModel& window, QWidget* parent = nullptr);

    const SettingsPageModel& pageModel() const { return page_; }

public Q_SLOTS:
    // Brings every control in line with the models.
    void refresh();

private:
    MainWindowModel& window_;
    SettingsPageModel page_;
    QCheckBox* login_ = nullptr;
    QLabel* loginDescription_ = nullptr;
    QWidget* approvalButtons_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QLabel* updateText_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* instructions_ = nullptr;
    QWidget* checkLines_ = nullptr;
    QLabel* checkResult_ = nullptr;
    QLabel* checkTime_ = nullptr;
    QWidget* failure_ = nullptr;
    QWidget* contactFailure_ = nullptr;
};

} // namespace vellomira
