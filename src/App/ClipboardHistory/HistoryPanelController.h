#pragma once

#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/PanelFocusLoss.h"
#include "App/ClipboardHistory/PanelKeyEvent.h"
#include "App/ClipboardHistory/PanelWindow.h"
#include "Features/ClipboardHistory/PanelKey.h"
#include "Host/Applications.h"
#include "Host/PreviewFiles.h"
#include "Host/Screens.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellomira {

class Announcer;
class Clock;
class Launcher;
class PreviewPanel;
class Scheduler;
class Screens;
class SoundPlayer;
class UserDefaults;
class WorkQueueFactory;

// The services the history panel is built over; the program entry picks the real ones, tests
// the in-memory ones.
struct HistoryPanelHosts {
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Announcer> announcer;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<Applications> applications;
    std::shared_ptr<PreviewPanel> preview;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<SoundPlayer> sound;
    // Pictures are decoded off the main thread.
    std::shared_ptr<WorkQueueFactory> workQueues;
    HistoryCalendar calendar;
    // This program's process, never a paste target.
    qint64 processID = 0;
};

// Opens the history panel over the application the user was working in and remembers that
// application as the paste target, places the panel on the screen under the pointer, turns
// keys into panel commands, previews the selection, and hides the panel when the user turns to
// something else. One per program, for its whole life. Main thread only.
class HistoryPanelController final : public QObject {
    Q_OBJECT

public:
    using WindowFactory = std::function<std::unique_ptr<PanelWindow>(HistoryPanelController&)>;

    // The key under which the panel's frame is kept in the user defaults.
    static const QString frameKey;
    static constexpr double contentWidth = 780.0;
    static constexpr double contentHeight = 520.0;
    static constexpr double minimumWidth = 520.0;
    static constexpr double minimumHeight = 340.0;
    static const QString title;

    // Makes no window: the first show() asks `makeWindow` for it.
    HistoryPanelController(ClipboardPanelFeature& feature, HistoryPanelHosts hosts,
                           WindowFactory makeWindow, QObject* parent = nullptr);
    ~HistoryPanelController() override;

    ClipboardPanelFeature& feature() const { return feature_; }
    HistoryPanelModel& model() { return *model_; }
    const HistoryPanelHosts& hosts() const { return hosts_; }
    bool isOpen() const { return isOpen_; }
    PanelWindow* panel() const { return panel_.get(); }

    // Set by the program: open the clipboard settings; ask for the permission to paste.
    std::function<void()> onOpenSettings = [] {};
    std::function<void()> onGrantAccessibility = [] {};

    void show();
    void hide();
    // The hot key: hides an open, visible panel, otherwise shows it.
    void toggle();

    // What the window tells.
    bool handleKey(const PanelKeyEvent& event, const PanelResponder& responder);
    // A real loss of the keyboard (PanelFocusLoss) hides the panel, unless it is kept on top or
    // its preview has the keyboard.
    void windowKeyboardChanged(KeyboardFocusChange change);
    void windowWillClose();
    void windowFrameDidChange(const DesktopRect& frame);
    // The window manager's decoration became known or changed: an open panel is kept on screen
    // with it.
    void windowDecorationDidChange();

    const PreviewFiles& previewURLs() const { return previewURLs_; }

private:
    void makePanel();
    void place();
    // The screen a frame stands on, else the main screen.
    std::optional<Screens::Screen> screenOf(const DesktopRect& frame) const;
    void reveal();
    void toggleQuickLook();
    void closeQuickLook();
    void endPreview();
    // A list's every file, read after its first one showed.
    void previewArrived(const QUuid& id, PreviewFiles files);
    PreviewFiles joinedPreviews() const;
    // What the preview window calls an entry: nothing for files, which keep their names.
    QString previewTitle(const QUuid& id) const;
    bool keepOnTop() const;
    // The active window when it is the application's.
    std::optional<Applications::Window> activeWindowOf(qint32 processID) const;
    static bool textEditorKeeps(const PanelCommand& command, const PanelResponder& responder);

    ClipboardPanelFeature& feature_;
    HistoryPanelHosts hosts_;
    WindowFactory makeWindow_;
    std::unique_ptr<HistoryPanelModel> model_;
    bool isOpen_ = false;
    std::unique_ptr<PanelWindow> panel_;
    bool hasSavedFrame_ = false;
    std::optional<Date> lastClosedAt_;
    PreviewFiles previewURLs_;
    // Each previewed entry's files, in the order shown; a preview's number, so that the files
    // of one that ended are not taken into the next.
    std::vector<std::pair<QUuid, PreviewFiles>> previews_;
    quint64 previewSerial_ = 0;
    bool optionArmed_ = false;
    std::unique_ptr<Applications::Observation> activations_;
    PanelFocusLoss focusLoss_;
};

} // namespace vellomira
