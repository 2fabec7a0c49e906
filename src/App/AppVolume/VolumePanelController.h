#pragma once

#include "App/AppVolume/VolumePanelModel.h"
#include "App/AppVolume/VolumePanelWindow.h"
#include "App/ClipboardHistory/PanelFocusLoss.h"
#include "App/ClipboardHistory/PanelKeyEvent.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class AppVolumeFeature;
class Pasteboard;
class Scheduler;

// The services the mixer panel is built over; the program entry picks the real ones, tests
// the in-memory ones.
struct VolumePanelHosts {
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Screens> screens;
    // "Copiar UID" writes here.
    std::shared_ptr<Pasteboard> pasteboard;
    // The desktop asks for reduced motion: no opening animation, rows change without one.
    std::function<bool()> reduceMotion;
    // Tab moves the focus between controls instead of switching the device tab.
    std::function<bool()> fullKeyboardAccess;
    // Opens the desktop's privacy settings for audio capture; empty where there is none.
    std::function<void()> privacySettings;
};

// Opens the mixer panel at the top right of the screen under the pointer, sizes it to its
// content, turns keys into panel commands and closes it when it loses the keyboard. One per
// program, for its whole life. Main thread only.
class VolumePanelController final : public QObject {
    Q_OBJECT

public:
    using WindowFactory = std::function<std::unique_ptr<VolumePanelWindow>(VolumePanelController&)>;

    static const QString windowTitle;
    static constexpr double initialHeight = 200;
    // The panel never takes more of the screen's usable height than this, nor less than the
    // minimum cap.
    static constexpr double heightShare = 0.6;
    static constexpr double minimumCap = 200;

    // Makes no window: the first show() asks `makeWindow` for it.
    VolumePanelController(AppVolumeFeature& feature, VolumePanelHosts hosts,
                          WindowFactory makeWindow, QObject* parent = nullptr);
    ~VolumePanelController() override;

    AppVolumeFeature& feature() const { return feature_; }
    VolumePanelModel& model() { return *model_; }
    const VolumePanelHosts& hosts() const { return hosts_; }
    bool isOpen() const { return isOpen_; }
    VolumePanelWindow* panel() const { return panel_.get(); }
    const std::optional<Screens::Screen>& screen() const { return screen_; }
    bool reducesMotion() const { return hosts_.reduceMotion && hosts_.reduceMotion(); }

    // The panel closes first, then `open` runs, also once the controller is gone.
    void setOnOpenSettings(std::function<void()> open);

    void show();
    void hide();

    // What the window tells. A real loss of the keyboard (PanelFocusLoss) closes the panel.
    void windowKeyboardChanged(KeyboardFocusChange change);
    // The content's size may have changed: the window is fitted again after the current layout
    // pass, never inside it.
    void contentSizeChanged();
    static constexpr quint16 tabKeyCode = 48;

    // A key-down, while a text field of the panel has the keyboard or not, and while a control
    // that the arrows move (a slider, a menu) has it; true when taken.
    bool handleKey(const PanelKeyEvent& event, bool textFieldHasFocus,
                   bool focusTakesArrows = false);

private:
    void close();
    void fitToContent();

    AppVolumeFeature& feature_;
    VolumePanelHosts hosts_;
    WindowFactory makeWindow_;
    std::unique_ptr<VolumePanelModel> model_;
    bool isOpen_ = false;
    std::unique_ptr<VolumePanelWindow> panel_;
    std::optional<Screens::Screen> screen_;
    PanelFocusLoss focusLoss_;
};

} // namespace vellomira
