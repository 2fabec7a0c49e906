#pragma once

#include "App/ClipboardHistory/ClipboardPanelFeature.h"
#include "App/ClipboardHistory/HistoryAppEntry.h"
#include "App/ClipboardHistory/HistoryGroup.h"
#include "App/ClipboardHistory/HistoryItemDrag.h"
#include "App/ClipboardHistory/HistorySection.h"
#include "App/ClipboardHistory/PanelMessage.h"
#include "Features/ClipboardHistory/DateBucket.h"
#include "Features/ClipboardHistory/HistorySearch.h"
#include "Features/ClipboardHistory/PanelCommand.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class Announcer;
class Clock;
class Launcher;
class PanelSearchField;
class Scheduler;
class WorkQueue;
class WorkQueueFactory;

// The one state object behind the clipboard history panel. It derives what the panel shows
// from the feature's history (the entries of the chosen section that match the search, their
// date groups, the sidebar's filters, the ⌘1–⌘9 numbers) and holds the selection, the focus,
// the undo of deletions, the status message and the panel's transient flags. It reaches the
// window only through its five callbacks.
//
// The search's index follows the history: each change of it is folded on a queue of its own,
// over the index before the change, so the first letter typed finds it ready; a letter typed
// before it is ready waits for it.
//
// The derived state is refreshed lazily: while the panel is closed a change of the history,
// section or search only marks it stale, and opening refreshes it once. The entries it hands
// out point into the feature's history and are valid until the next refresh; while the panel
// is closed, a change of the history drops them. Main thread only.
class HistoryPanelModel final : public QObject {
    Q_OBJECT

public:
    struct Services {
        Scheduler& scheduler;
        Clock& clock;
        Announcer& announcer;
        // The desktop's icons for files.
        Launcher& launcher;
        // The calendar the date groups are judged in.
        HistoryCalendar calendar;
        // The search's index of the history is built off the main thread.
        WorkQueueFactory& workQueues;
    };

    // The label of the queue the search index is built on.
    static const QString searchQueueLabel;

    // The kinds the open and reveal commands hand to the feature: exactly those the feature
    // opens, and those whose files it can show.
    static const QSet<ItemKind>& openableKinds();
    static const QSet<ItemKind>& revealableKinds();

    HistoryPanelModel(ClipboardPanelFeature& feature, Services services, QObject* parent = nullptr);
    ~HistoryPanelModel() override;

    ClipboardPanelFeature& feature() const { return feature_; }
    Launcher& launcher() const { return services_.launcher; }
    Clock& clock() const { return services_.clock; }
    const HistoryCalendar& calendar() const { return services_.calendar; }
    const HistoryStore& store() const { return feature_.store(); }

    // Derived state.
    const QList<const ClipboardItem*>& visible() const { return visible_; }
    const QList<HistoryGroup>& groups() const { return groups_; }
    const QList<HistoryAppEntry>& apps() const { return apps_; }
    const QList<ItemKind>& kinds() const { return kinds_; }
    std::optional<int> shortcutIndex(const QUuid& id) const;
    // The ids of the visible entries that are selected, in visible order.
    QList<QUuid> selectedIDs() const;

    // Selection and focus.
    const QSet<QUuid>& selection() const { return selection_; }
    const std::optional<QUuid>& focusID() const { return focusID_; }
    const std::optional<QUuid>& anchorID() const { return anchorID_; }
    void selectOnly(const QUuid& id);
    // A single click on a tile, with the command and shift keys as they were held.
    void click(const QUuid& id, bool command, bool shift);

    // The panel's flags.
    const std::optional<PanelMessage>& message() const { return message_; }
    void clearMessage();
    bool optionHeld() const { return optionHeld_; }
    void setOptionHeld(bool held);
    bool showSidebar() const { return showSidebar_; }
    void setShowSidebar(bool show);
    const std::optional<QUuid>& editingList() const { return editingList_; }
    void setEditingList(const std::optional<QUuid>& id);

    // The section and the search; a change refreshes at once while the panel is open.
    const HistorySection& section() const { return section_; }
    void setSection(const HistorySection& section);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);

    // The grid's column count as it last laid itself out; keyboard moves read it.
    int columns() const { return columns_; }
    void setColumns(int columns) { columns_ = columns; }

    // The application to paste into.
    const std::optional<SourceApp>& target() const { return target_; }
    void setTarget(const std::optional<SourceApp>& target) { target_ = target; }

    // The search field the view registers; the model never owns it.
    PanelSearchField* searchField() const { return searchField_; }
    void setSearchField(PanelSearchField* field) { searchField_ = field; }
    // Gives the search field the keyboard; with `selectAll` false the caret goes to the end.
    void focusSearch(bool selectAll);

    // What the model asks of the panel's window.
    std::function<void()> onHide = [] {};
    std::function<void()> onReveal = [] {};
    std::function<void()> onQuickLook = [] {};
    std::function<void()> onOpenSettings = [] {};
    std::function<void()> onGrantAccessibility = [] {};

    // Opening and closing. With `selectingFirst` false only the refresh of a stale state runs:
    // the path that brings back a panel that a choice hid.
    void activate(bool selectingFirst);
    void deactivate();
    void resetIfIdle(const std::optional<Date>& closedAt, Date now);
    bool isActive() const { return isActive_; }
    bool isDirty() const { return isDirty_; }
    void recompute();

    // Commands.
    void perform(const PanelCommand& command);
    void choose(const QList<QUuid>& ids, bool plain, bool paste);
    void cut(const QList<QUuid>& ids);
    void remove(const QList<QUuid>& ids);
    void open(const QList<QUuid>& ids);
    void reveal(const QList<QUuid>& ids);
    // The favourite rule of the panel: all favourites lose the mark, else all get it.
    void toggleFavorite(const QList<QUuid>& ids);
    void show(const QString& text, bool isError, std::optional<PanelMessage::Action> action);
    const QList<Removal>& undoStack() const { return undoStack_; }
    const QList<Removal>& redoStack() const { return redoStack_; }

    // Lists.
    void newList();
    void newList(const QList<QUuid>& adding);
    void finishRenaming(const QUuid& id, const QString& name);
    void deleteList(const QUuid& id);

    // Drag and drop.
    HistoryItemDrag::Payload dragProvider(const QUuid& id);
    bool handleDrop(const QList<HistoryItemDrag::DroppedItem>& items, const QUuid& listID);

    // Pictures of the tiles, cached while the panel is open (PNG or icon file bytes).
    std::optional<QByteArray> thumbnail(const QUuid& id);
    std::optional<QByteArray> sourceIcon(const QUuid& id);
    std::optional<QByteArray> fileIcon(const ClipboardItem& item);
    // The keys of the pictures in the cache ("t:", "s:" or "f:" and the entry's id), which also
    // name the images made from them.
    static QString thumbnailKey(const QUuid& id);
    static QString sourceIconKey(const QUuid& id);
    static QString fileIconKey(const QUuid& id);
    // The text of a private entry, read and decrypted once per opening of the panel.
    std::optional<QString> revealedText(const QUuid& id);

    // Whether a search is on: the query holds more than white space.
    static bool isSearching(const QString& query);

Q_SIGNALS:
    // The visible entries, groups, sidebar filters or shortcut numbers were refreshed.
    void contentChanged();
    void selectionChanged();
    // The focus was set (also to the entry it was on): the grid scrolls it into view.
    void focusChanged();
    void messageChanged();
    void optionHeldChanged();
    void showSidebarChanged();
    void editingListChanged();
    void sectionChanged();
    void queryChanged();
    // The picture cache was emptied: pictures made from it are stale.
    void imageCacheCleared();

private:
    static constexpr qsizetype imageCacheBytes = 8 * 1024 * 1024;

    void storeDidChange();
    // Folds the history as it is now into a new index, on the queue.
    void buildSearchIndex();
    // The index of the history as it is now, waiting for it when it is still being built.
    const SearchIndex& searchIndex();
    void refreshFilters();
    void setFocus(const std::optional<QUuid>& id);
    void selectRange(const QUuid& to);
    void move(PanelDirection direction, bool extend);
    std::optional<QUuid> neighbor(const QUuid& id, PanelDirection direction) const;
    std::optional<QUuid> neighborAfterRemoving(const QList<QUuid>& ids) const;
    void reselect(const QList<QUuid>& ids);
    void stepTileSize(int delta);
    void applyChooseOutcome(ChooseOutcome outcome, bool needsAccessibility, bool stayOpen,
                            const std::optional<SourceApp>& target);
    QString freshListName() const;
    std::optional<QByteArray> cachedImage(const QString& key,
                                          const std::function<std::optional<QByteArray>()>& load);
    qsizetype visibleIndex(const QUuid& id) const;

    ClipboardPanelFeature& feature_;
    Services services_;

    QList<const ClipboardItem*> visible_;
    QList<HistoryGroup> groups_;
    QList<HistoryAppEntry> apps_;
    QList<ItemKind> kinds_;
    QSet<QUuid> selection_;
    std::optional<QUuid> focusID_;
    std::optional<PanelMessage> message_;
    bool optionHeld_ = false;
    bool showSidebar_ = true;
    std::optional<QUuid> editingList_;
    HistorySection section_ = HistorySection::history();
    QString query_;
    int columns_ = 1;
    std::optional<SourceApp> target_;
    PanelSearchField* searchField_ = nullptr;
    QHash<QUuid, int> shortcutIndexes_;
    std::optional<QUuid> anchorID_;
    QList<Removal> undoStack_;
    QList<Removal> redoStack_;
    // The index of the history as it is now; null from a change until its index is built.
    std::shared_ptr<const SearchIndex> searchIndex_;
    // The build asked for last.
    struct IndexBuild;
    std::shared_ptr<IndexBuild> indexBuild_;
    // The index the queue built last, which the next build starts from; the queue's alone.
    std::shared_ptr<std::shared_ptr<const SearchIndex>> latestBuilt_ =
        std::make_shared<std::shared_ptr<const SearchIndex>>();
    bool isActive_ = false;
    bool isDirty_ = true;
    bool filtersDirty_ = true;
    // Like the system's caches, it lets go of pictures when it holds too many bytes: a panel
    // scrolled through ten thousand pictures keeps only the last ones it showed.
    QCache<QString, QByteArray> imageCache_{imageCacheBytes};
    QHash<QUuid, std::optional<QString>> revealedTexts_;
    // Lets builds that come back find out whether the model still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last: it ends, waiting for a build under way, before anything a build reports to goes.
    std::unique_ptr<WorkQueue> searchQueue_;
};

} // namespace vellomira
