#pragma once

#include "App/ClipboardHistory/PanelIcons.h"
#include "App/ClipboardHistory/PanelWindow.h"

#include <QWidget>
#include <memory>

namespace vellomira {

class HistoryPanelController;
class HistoryPanelView;
class PanelKeyboard;
class TileImages;

// The history panel's window: titled, close button only, resizable down to its minimum. Every
// key that reaches any of its widgets goes to the controller first, which takes what the panel
// serves and lets the rest go on; it tells the controller when it loses the keyboard, moves,
// resizes or is closed.
class HistoryPanelWindow final : public QWidget, public PanelWindow {
    Q_OBJECT

public:
    HistoryPanelWindow(HistoryPanelController& controller, TileImages& images, PanelIcons icons,
                       QWidget* parent = nullptr);
    ~HistoryPanelWindow() override;

    HistoryPanelView* view() const { return view_; }

    bool isVisible() const override;
    DesktopRect frame() const override;
    void setFrame(const DesktopRect& frame) override;
    ScreenPlacement::Decoration decoration() const override;
    void setFloating(bool floating) override;
    void present() override;
    void orderOut() override;
    bool isApplicationActive() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool handleKey(QObject* target, QKeyEvent* event);
    void reportFrame();
    void checkDecoration();

    HistoryPanelController& controller_;
    HistoryPanelView* view_ = nullptr;
    // While the controller places the window, its moves are its own.
    bool placing_ = false;
    // The decoration the last placing counted with: none at the first showing, before the
    // window manager framed the window.
    ScreenPlacement::Decoration placedWith_;
    std::unique_ptr<PanelKeyboard> keyboard_;
};

} // namespace vellomira
