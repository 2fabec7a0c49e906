#pragma once

#include "App/AppModel.h"

#include <QObject>
#include <QPointer>

namespace vellomira {

// How the delegate ties a panel controller to its feature: the hot key toggles the panel, and
// the panel hides whenever its feature is not running. Written for any controller with
// isOpen(), panel() (a window or null), show() and hide().
namespace PanelWiring {

template <typename Controller>
void toggle(Controller& controller) {
    if (controller.isOpen() && controller.panel() != nullptr && controller.panel()->isVisible()) {
        controller.hide();
    } else {
        controller.show();
    }
}

// Hides the panel now unless the feature runs, and at every later publish that does not show
// it running (switched off, failed, sleep, session switched out).
template <typename Controller>
QMetaObject::Connection hideUnlessRunning(AppModel& model, const QString& featureID,
                                          Controller* controller) {
    const QPointer<Controller> held(controller);
    const auto check = [&model, featureID, held] {
        if (held && model.featureState(featureID) != FeatureState::running) {
            held->hide();
        }
    };
    check();
    return QObject::connect(&model, &AppModel::featureStatesChanged, controller, check);
}

} // namespace PanelWiring

} // namespace vellomira
