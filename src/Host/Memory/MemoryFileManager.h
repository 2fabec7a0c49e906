#pragma once

#include "Host/AccessibilityTree.h"
#include "Host/InputEvent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vellomira {

class ManualClock;
class MemoryApplications;
class MemoryPasteboard;
class Scheduler;

// The macOS file manager in memory, as its accessibility tree, its keys and its own menu
// commands show it: folders with files, windows that each show a folder in one of four views
// with a path bar, a selection, a focused part (the file view, a name being edited, the
// search field, the sidebar), and an Edit menu whose Copy command really fills the pasteboard
// and whose Move command really moves the files in its model. It runs as an application of
// MemoryApplications (identifier "com.apple.finder"), so it comes to the front and quits
// like one, and posts the accessibility notifications of what the user does to it.
//
// Every call on an element takes the latency the test sets, in virtual time (the clock's
// sleep), and fails with cannotComplete after the element's messaging time-out when the
// latency is longer. Tests aim faults at single elements and attributes, add elements of
// their own, and watch what was pressed, opened and received. Not thread-safe: tests drain
// the queues that call it on their own thread.
class MemoryFileManager final : public AccessibilityTree {
public:
    static const QString bundleIdentifier;
    // How long a call may wait when nobody set a messaging time-out.
    static constexpr float defaultMessagingTimeout = 6.0F;

    enum class View { icon, list, column, gallery };
    // What has the keyboard in the front window.
    enum class Focus { fileView, nameField, searchField, sidebar };

    // Titles of the Edit menu in the language it runs in: "^1" stands for an item's name and
    // "^0" for a number of items, as in its localized strings.
    struct MenuTitles {
        QString copy;
        QString copyOne;
        QString copyMany;
        QString moveOne;
        QString moveMany;
    };

    MemoryFileManager(MemoryApplications& applications, MemoryPasteboard& pasteboard,
                      ManualClock& clock, Scheduler& scheduler, MenuTitles titles);
    ~MemoryFileManager() override;
    MemoryFileManager(const MemoryFileManager&) = delete;
    MemoryFileManager& operator=(const MemoryFileManager&) = delete;

    AccessibilityElement application(qint32 processID) override;
    std::optional<AccessibilityError> setMessagingTimeout(const AccessibilityElement& element,
                                                          float seconds) override;
    Reading attribute(const AccessibilityElement& element, const QString& name) override;
    std::optional<AccessibilityError> performAction(const AccessibilityElement& element,
                                                    const QString& action) override;
    std::unique_ptr<Observer> observe(qint32 processID, NotificationCallback callback) override;

    // The process. Each launch is a new lifetime: handles of the elements of an earlier one
    // name nothing, even under the same process identifier. Windows stay open across it.
    void launch(qint32 processID);
    void quit();
    std::optional<qint32> processID() const;
    void bringToFront();

    // Files, by absolute path.
    void addFolder(const QString& path);
    void addFile(const QString& path);
    bool exists(const QString& path) const;
    // Names of the entries of a folder, sorted.
    QStringList contents(const QString& folder) const;
    QString trash() const { return trash_; }

    // Windows: a new one comes to the front; the front window is the focused one.
    int openWindow(const QString& folder, View view = View::icon);
    void focusWindow(int window);
    void minimize(int window);
    // The front window's folder, view and selection (names in its folder, in this order).
    void goTo(const QString& folder);
    void setView(View view);
    void select(const QStringList& names);
    QStringList selection() const;
    std::optional<QString> frontFolder() const;
    void focus(Focus part);
    Focus focusedPart() const { return focus_; }

    // A key that reached it: one that passed the event taps while it was in front, or one
    // posted to its process. It reacts as to the user's keys: ⌘C copies, ⌘V pastes copies,
    // ⌥⌘V moves, ⌘↓ opens, Return starts or ends editing a name, Escape ends it, ⌘⌫ moves to
    // the Trash.
    void receive(const InputEvent& event);
    const QList<InputEvent>& received() const { return received_; }
    // Paths of files it opened, in order.
    const QStringList& opened() const { return opened_; }

    // Elements of the front window and of the menu bar, for faults aimed at them.
    AccessibilityElement windowElement(int window);
    AccessibilityElement fileViewElement();
    // The element the file view lists for an entry of the front window's folder.
    AccessibilityElement entryElement(const QString& name);
    AccessibilityElement pathBarElement();
    // The menu (not its menu-bar item) under a menu-bar title ("Edit").
    AccessibilityElement menuElement(const QString& menuBarTitle);
    AccessibilityElement menuItemElement(const QString& identifier);
    // An element of the test's own with fixed attributes, in the running process.
    AccessibilityElement addElement(std::map<QString, Reading> attributes);

    // Faults on demand.
    // Every call on an element takes this long.
    void setLatency(double seconds) { latency_ = seconds; }
    // This attribute of this element answers `reading` instead of the truth.
    void override(const AccessibilityElement& element, const QString& attribute, Reading reading);
    void clearOverrides() { overrides_.clear(); }
    void setRefusingTimeouts(bool refusing) { refusingTimeouts_ = refusing; }
    void setRefusingObservers(bool refusing) { refusingObservers_ = refusing; }
    // Every action fails with this error.
    void setActionError(std::optional<AccessibilityError> error) { actionError_ = error; }
    // Copy writes the pasteboard this long after the press, as the real one does.
    void setCopyDelay(double seconds) { copyDelay_ = seconds; }
    // Copy writes the pasteboard twice, as a second writer in between would look.
    void setCopyWritesTwice(bool twice) { copyWritesTwice_ = twice; }
    // Called after a menu item press took effect, with the item's identifier.
    void setOnPress(std::function<void(const QString& identifier)> onPress) {
        onPress_ = std::move(onPress);
    }

    // What was asked of it.
    // Identifiers of the menu items pressed with success, in order.
    const QStringList& pressed() const { return pressed_; }
    int callCount() const { return calls_; }
    int observerCount() const;

private:
    struct Node;
    struct Description;
    struct Window;
    struct Menu;
    struct ObserverState;
    class MemoryObserver;

    AccessibilityElement elementOf(const Node& node);
    std::optional<Node> nodeOf(const AccessibilityElement& element) const;
    // The wait and the checks every call on an element starts with.
    std::optional<AccessibilityError> call(const AccessibilityElement& element);
    std::optional<Description> describe(const Node& node);
    Reading read(const Node& node, const QString& name);

    Window* front();
    const Window* front() const;
    Window* window(int id);
    const Window* window(int id) const;
    std::vector<Menu> menus() const;
    Node fileViewNode(const Window& window) const;
    Node entryNode(const Window& window, const QString& path) const;
    QList<Node> selectionNodes(const Window& window) const;
    std::optional<Node> focusedNode() const;

    bool isFolder(const QString& path) const;
    QUrl urlOf(const QString& path) const;
    QStringList entries(const QString& folder) const;
    QStringList pasteboardFiles() const;
    // Moves, or copies, an entry with everything in it into a folder.
    bool transferEntry(const QString& path, const QString& folder, bool move);
    // Brings a window to the front, or minimizes it to the back.
    bool restack(int window, bool minimized);

    void copySelection();
    void writeToPasteboard(const QStringList& paths);
    // Moves, or copies, the pasteboard's files into the front window's folder.
    void bringHere(bool move);
    void openSelection();
    void trashSelection();
    void selectPaths(const QStringList& paths);
    void notify(const Node& node, const QString& notification);
    void notifySelection(const Window& window);
    void notifyFocus();

    MemoryApplications& applications_;
    MemoryPasteboard& pasteboard_;
    ManualClock& clock_;
    Scheduler& scheduler_;
    MenuTitles titles_;

    std::optional<qint32> processID_;
    // Element handles of the current lifetime; the next number is never reused.
    std::map<Node, quint64> ids_;
    std::map<quint64, Node> nodes_;
    quint64 nextID_ = 1;
    std::map<quint64, float> timeouts_;
    std::vector<std::map<QString, Reading>> added_;
    std::map<std::pair<quint64, QString>, Reading> overrides_;

    // Every entry by path, true for folders.
    std::map<QString, bool> entries_;
    QString trash_ = QStringLiteral("/Users/ana/.Trash");
    // Front first.
    std::vector<Window> windows_;
    int nextWindow_ = 1;
    Focus focus_ = Focus::fileView;

    std::vector<std::weak_ptr<ObserverState>> observers_;
    // Lets alarms and observers outlive it harmlessly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    double latency_ = 0.0;
    bool refusingTimeouts_ = false;
    bool refusingObservers_ = false;
    std::optional<AccessibilityError> actionError_;
    double copyDelay_ = 0.0;
    bool copyWritesTwice_ = false;
    std::function<void(const QString&)> onPress_;

    QStringList pressed_;
    QStringList opened_;
    QList<InputEvent> received_;
    int calls_ = 0;
};

} // namespace vellomira
