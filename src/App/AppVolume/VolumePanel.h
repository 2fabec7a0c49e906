#pragma once

#include "App/AppVolume/MixerWidgets.h"
#include "App/AppVolume/VolumePanelWindow.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QPropertyAnimation;

namespace vellomira {

class PanelKeyboard;
class Pasteboard;
class VolumePanelController;
class VolumePanelView;

// The mixer panel's window: frameless, 360 points wide, rounded, kept for the life of the
// program and only shown and hidden. Every key of its widgets goes to the controller first; it
// tells the controller what the desktop does with its keyboard and when its content changes
// size.
class VolumePanel final : public QWidget, public VolumePanelWindow {
    Q_OBJECT

public:
    VolumePanel(VolumePanelController& controller, std::shared_ptr<Pasteboard> pasteboard,
                PanelIcons icons, QWidget* parent = nullptr);
    ~VolumePanel() override;

    VolumePanelView* view() const { return view_; }
    // The mark of the control with the keyboard; null until a control first had it.
    FocusRing* focusRing() const { return focusRing_; }

    bool isVisible() const override;
    DesktopRect frame() const override;
    void setFrame(const DesktopRect& frame) override;
    double fittingHeight() override;
    void present() override;
    void appear() override;
    void orderOut() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VolumePanelController& controller_;
    VolumePanelView* view_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QPointer<FocusRing> focusRing_;
    std::unique_ptr<PanelKeyboard> keyboard_;
};

} // namespace vellomira
