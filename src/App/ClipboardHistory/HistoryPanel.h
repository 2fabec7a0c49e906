#pragma once

#include "App/ClipboardHistory/HistoryPanelController.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QObject>
#include <memory>

namespace vellomira {

class ClipboardHistoryFeature;
class ClipboardPanelFeature;
class HistoryPanelWindow;
class TileImages;

// The history panel as the program holds it: the controller over the clipboard utility, its
// window made of this module's widgets on first use, and the pictures they share. One per
// program, made at start-up.
class HistoryPanel final : public QObject {
    Q_OBJECT

public:
    // Over the running program's clipboard utility.
    HistoryPanel(ClipboardHistoryFeature& feature, HistoryPanelHosts hosts, PanelIcons icons,
                 QObject* parent = nullptr);
    // Over any form of the utility, as tests give it.
    HistoryPanel(ClipboardPanelFeature& feature, HistoryPanelHosts hosts, PanelIcons icons,
                 QObject* parent = nullptr);
    ~HistoryPanel() override;

    HistoryPanelController& controller() { return *controller_; }
    // The utility as the panel and the settings block reach it.
    ClipboardPanelFeature& feature() { return controller_->feature(); }
    TileImages& images() { return *images_; }
    // The window once made.
    HistoryPanelWindow* window() const;

private:
    void build(ClipboardPanelFeature& feature, HistoryPanelHosts hosts, PanelIcons icons);

    std::unique_ptr<ClipboardPanelFeature> live_;
    // The pictures' decoding thread reports through the scheduler until it has ended, so the
    // scheduler outlives the pictures, whoever else holds it.
    std::shared_ptr<Scheduler> scheduler_;
    std::unique_ptr<TileImages> images_;
    std::unique_ptr<HistoryPanelController> controller_;
};

} // namespace vellomira
