#pragma once

#include "App/MainWindowModel.h"

#include <QWidget>

namespace vellomira {

// The two onboarding steps; rebuilt when the step changes. Return presses the primary button.
class WelcomeView final : public QWidget {
    Q_OBJECT

public:
    WelcomeView(AppModel& model, MainWindowModel& window, QWidget* parent = nullptr);

public Q_SLOTS:
    void rebuild();

private:
    MainWindowModel& window_;
    QWidget* content_ = nullptr;
};

} // namespace vellomira
