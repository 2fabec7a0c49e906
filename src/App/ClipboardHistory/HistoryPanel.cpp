#include "App/ClipboardHistory/HistoryPanel.h"

#include "App/ClipboardHistory/HistoryGridAccessible.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/ClipboardHistory/LiveClipboardPanelFeature.h"
#include "App/ClipboardHistory/TileImages.h"
#include "Host/Linux/QtAnnouncer.h"

namespace vellomira {

HistoryPanel::HistoryPanel(ClipboardHistoryFeature& feature, HistoryPanelHosts hosts,
                           PanelIcons icons, QObject* parent)
    : QObject(parent), live_(std::make_unique<LiveClipboardPanelFeature>(feature)) {
    build(*live_, std::move(hosts), std::move(icons));
}

HistoryPanel::HistoryPanel(ClipboardPanelFeature& feature, HistoryPanelHosts hosts,
                           PanelIcons icons, QObject* parent)
    : QObject(parent) {
    build(feature, std::move(hosts), std::move(icons));
}

HistoryPanel::~HistoryPanel() {
    // The window goes with the controller, before the pictures it draws from.
    controller_.reset();
}

void HistoryPanel::build(ClipboardPanelFeature& feature, HistoryPanelHosts hosts,
                         PanelIcons icons) {
    HistoryGridAccessible::install();
    scheduler_ = hosts.scheduler;
    images_ = std::make_unique<TileImages>(*scheduler_, *hosts.workQueues);
    auto* announcer = dynamic_cast<QtAnnouncer*>(hosts.announcer.get());
    TileImages& images = *images_;
    controller_ = std::make_unique<HistoryPanelController>(
        feature, std::move(hosts), [&images, icons, announcer](HistoryPanelController& controller) {
            auto window = std::make_unique<HistoryPanelWindow>(controller, images, icons);
            if (announcer != nullptr) {
                // Announcements are read from the status area, which shows them.
                announcer->setTarget(window->view()->statusArea());
            }
            return window;
        });
    // Pictures made while the panel was open are let go of with the model's cache.
    connect(&controller_->model(), &HistoryPanelModel::imageCacheCleared, images_.get(),
            &TileImages::clear);
}

HistoryPanelWindow* HistoryPanel::window() const {
    return dynamic_cast<HistoryPanelWindow*>(controller_->panel());
}

} // namespace vellomira
