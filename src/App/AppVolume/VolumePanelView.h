#pragma once

#include "App/AppVolume/VolumePanelContent.h"
#include "App/ClipboardHistory/PanelIcons.h"
#include "App/KeyedWidgets.h"

#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellomira {

class AppVolumeFeature;
class DeviceRowWidget;
class Pasteboard;
class Scheduler;
class VolumePanelModel;
class VolumeRowList;
class VolumeRowWidget;

// A scroll area as tall as its content, so the panel is: the window caps it and it scrolls.
class FittingScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
};

// Everything the mixer panel shows, top to bottom: the title, the notice of a refused capture,
// the explanation or the devices and applications, the failure line and the button that opens
// the mixer's settings. It follows the mixer's and the panel model's signals and updates in
// place: rows are kept by id, and a row changes only the widgets whose data changed; of the
// application rows, only those in view have widgets.
class VolumePanelView final : public QWidget {
    Q_OBJECT

public:
    VolumePanelView(AppVolumeFeature& feature, VolumePanelModel& model,
                    std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Pasteboard> pasteboard,
                    PanelIcons icons, QWidget* parent = nullptr);

    // Reads the mixer and the model again and changes what differs.
    void refresh();
    // Made once after the changes that came meanwhile; a hidden view waits until it shows.
    void scheduleRefresh();
    void refreshIfPending();

    QLabel* serverLostLine() const { return serverLost_; }
    QWidget* deniedNotice() const { return notice_; }
    QPushButton* privacyButton() const { return privacy_; }
    QWidget* explanation() const { return explanation_; }
    QPushButton* declineButton() const { return decline_; }
    QPushButton* acceptButton() const { return accept_; }
    FittingScrollArea* scrollArea() const { return scroll_; }
    QWidget* deviceSection() const { return deviceSection_; }
    QPushButton* outputsTab() const { return outputsTab_; }
    QPushButton* inputsTab() const { return inputsTab_; }
    QLabel* deviceEmptyLine() const { return deviceEmpty_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* failureLine() const { return failure_; }
    QPushButton* openAppButton() const { return openApp_; }
    // The application rows that have a widget (those in view, and a few more), in order.
    const std::vector<VolumeRowWidget*>& rowWidgets() const;
    const std::vector<DeviceRowWidget*>& deviceWidgets() const { return devices_.widgets(); }
    VolumeRowWidget* rowWidget(const QString& id) const;
    // How many times a row or device widget was made: a refresh that only changes data makes
    // none.
    int widgetsMade() const;

Q_SIGNALS:
    // The content's height may have changed.
    void contentSizeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshRows();
    void refreshDevices();
    void scrollToSelection();
    void updateTabOrder();

    AppVolumeFeature& feature_;
    VolumePanelModel& model_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Pasteboard> pasteboard_;
    PanelIcons icons_;

    QLabel* serverLost_ = nullptr;
    QWidget* notice_ = nullptr;
    QPushButton* privacy_ = nullptr;
    QWidget* explanation_ = nullptr;
    QPushButton* decline_ = nullptr;
    QPushButton* accept_ = nullptr;
    FittingScrollArea* scroll_ = nullptr;
    QWidget* scrollContent_ = nullptr;
    QWidget* deviceSection_ = nullptr;
    QPushButton* outputsTab_ = nullptr;
    QPushButton* inputsTab_ = nullptr;
    QLabel* deviceEmpty_ = nullptr;
    QVBoxLayout* deviceList_ = nullptr;
    QWidget* empty_ = nullptr;
    VolumeRowList* rowList_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* openApp_ = nullptr;
    KeyedWidgets<DeviceRowWidget> devices_;
    int made_ = 0;
    bool refreshPending_ = false;
    // The keyboard's selection moved: it is scrolled into view once its row is up to date.
    bool scrollPending_ = false;
};

} // namespace vellomira
