#include "App/ClipboardHistory/HistoryPanelModel.h"

#include "App/ClipboardHistory/DateBucketBoundaries.h"
#include "App/ClipboardHistory/PanelSearchField.h"
#include "Host/Clock.h"
#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"

#include <QCollator>
#include <algorithm>
#include <array>
#include <atomic>

namespace vellomira {

namespace {

// Each bucket's group id is its case name.
QString groupID(DateBucket bucket) {
    switch (bucket) {
    case DateBucket::today:
        return QStringLiteral("today");
    case DateBucket::yesterday:
        return QStringLiteral("yesterday");
    case DateBucket::thisWeek:
        return QStringLiteral("thisWeek");
    case DateBucket::thisMonth:
        return QStringLiteral("thisMonth");
    case DateBucket::older:
        return QStringLiteral("older");
    }
    return QString();
}

// The ⌘1–⌘9 keys pick the first nine visible entries.
constexpr int shortcutCount = 9;

} // namespace

const QSet<ItemKind>& HistoryPanelModel::openableKinds() {
    // The feature opens files, links and mail addresses and nothing else; offering "Abrir" for
    // any other kind would do nothing when chosen.
    static const QSet<ItemKind> kinds{ItemKind::link, ItemKind::email, ItemKind::file,
                                      ItemKind::files, ItemKind::folder};
    return kinds;
}

const QSet<ItemKind>& HistoryPanelModel::revealableKinds() {
    // Only entries of copied files have files to show.
    static const QSet<ItemKind> kinds{ItemKind::file, ItemKind::files, ItemKind::folder};
    return kinds;
}

const QString HistoryPanelModel::searchQueueLabel =
    QStringLiteral("app.vellomira.clipboard-history.search");

struct HistoryPanelModel::IndexBuild {
    // Cleared once a later change makes this build useless before it has started.
    std::atomic<bool> wanted = true;
    // Set on the queue; read on the main thread once the build has reported, or after waiting
    // for the queue.
    std::shared_ptr<const SearchIndex> index;
};

HistoryPanelModel::HistoryPanelModel(ClipboardPanelFeature& feature, Services services,
                                     QObject* parent)
    : QObject(parent), feature_(feature), services_(std::move(services)),
      searchQueue_(services_.workQueues.make(searchQueueLabel)) {
    connect(&feature_, &ClipboardPanelFeature::storeChanged, this,
            &HistoryPanelModel::storeDidChange);
    storeDidChange();
}

HistoryPanelModel::~HistoryPanelModel() {
    // A build not yet started is skipped; one under way is waited for by the queue.
    if (indexBuild_) {
        indexBuild_->wanted = false;
    }
    searchQueue_.reset();
}

void HistoryPanelModel::buildSearchIndex() {
    if (indexBuild_) {
        indexBuild_->wanted = false;
    }
    auto build = std::make_shared<IndexBuild>();
    indexBuild_ = build;
    // The queue reads a copy of the list, which shares the entries: a change the main thread
    // makes meanwhile copies them first.
    Scheduler& scheduler = services_.scheduler;
    const std::weak_ptr<int> alive = alive_;
    searchQueue_->async(
        [this, build, alive, &scheduler, items = store().items(), latest = latestBuilt_] {
            if (!build->wanted) {
                return;
            }
            build->index = std::make_shared<const SearchIndex>(items, latest->get());
            *latest = build->index;
            scheduler.post([this, build, alive] {
                if (alive.lock() && build == indexBuild_) {
                    searchIndex_ = build->index;
                }
            });
        });
}

const SearchIndex& HistoryPanelModel::searchIndex() {
    if (!searchIndex_) {
        // Still on the queue: the wait is for the rest of one build.
        searchQueue_->sync([] {});
        searchIndex_ = indexBuild_->index;
    }
    return *searchIndex_;
}

void HistoryPanelModel::storeDidChange() {
    searchIndex_.reset();
    buildSearchIndex();
    filtersDirty_ = true;
    isDirty_ = true;
    if (isActive_) {
        recompute();
        return;
    }
    // The entries point into the history, which has just changed: a closed panel shows none of
    // them until it opens and refreshes.
    visible_.clear();
    groups_.clear();
    Q_EMIT contentChanged();
}

bool HistoryPanelModel::isSearching(const QString& query) {
    return std::any_of(query.cbegin(), query.cend(), [](QChar c) { return !c.isSpace(); });
}

void HistoryPanelModel::setSection(const HistorySection& section) {
    const bool changed = !(section == section_);
    section_ = section;
    Q_EMIT sectionChanged();
    if (changed) {
        isDirty_ = true;
        if (isActive_) {
            recompute();
        }
    }
}

void HistoryPanelModel::setQuery(const QString& query) {
    const bool changed = query != query_;
    query_ = query;
    Q_EMIT queryChanged();
    if (changed) {
        isDirty_ = true;
        if (isActive_) {
            recompute();
        }
    }
}

void HistoryPanelModel::clearMessage() {
    message_.reset();
    Q_EMIT messageChanged();
}

void HistoryPanelModel::setOptionHeld(bool held) {
    optionHeld_ = held;
    Q_EMIT optionHeldChanged();
}

void HistoryPanelModel::setShowSidebar(bool show) {
    showSidebar_ = show;
    Q_EMIT showSidebarChanged();
}

void HistoryPanelModel::setEditingList(const std::optional<QUuid>& id) {
    editingList_ = id;
    Q_EMIT editingListChanged();
}

void HistoryPanelModel::activate(bool selectingFirst) {
    isActive_ = true;
    if (isDirty_) {
        recompute();
    }
    if (selectingFirst && !visible_.isEmpty()) {
        selectOnly(visible_.first()->id);
    }
}

void HistoryPanelModel::deactivate() {
    feature_.commitRemovals(undoStack_);
    undoStack_.clear();
    redoStack_.clear();
    isActive_ = false;
    setOptionHeld(false);
    clearMessage();
    setEditingList(std::nullopt);
    imageCache_.clear();
    // Private texts are kept in memory only while the panel is open.
    revealedTexts_.clear();
    Q_EMIT imageCacheCleared();
}

void HistoryPanelModel::resetIfIdle(const std::optional<Date>& closedAt, Date now) {
    const std::optional<qint64> minutes = feature_.settings().resetAfterMinutes;
    if (!minutes) {
        return;
    }
    if (*minutes > 0 && (!closedAt || now.secondsSince(*closedAt) <= double(*minutes) * 60.0)) {
        return;
    }
    setSection(HistorySection::history());
    setQuery(QString());
    setEditingList(std::nullopt);
    selection_.clear();
    Q_EMIT selectionChanged();
    setFocus(std::nullopt);
}

void HistoryPanelModel::focusSearch(bool selectAll) {
    if (searchField_ != nullptr && searchField_->isInWindow()) {
        searchField_->focus(selectAll);
    }
}

std::optional<int> HistoryPanelModel::shortcutIndex(const QUuid& id) const {
    const auto it = shortcutIndexes_.constFind(id);
    if (it == shortcutIndexes_.cend()) {
        return std::nullopt;
    }
    return *it;
}

QList<QUuid> HistoryPanelModel::selectedIDs() const {
    QList<QUuid> ids;
    if (selection_.isEmpty()) {
        return ids;
    }
    for (const ClipboardItem* item : visible_) {
        if (selection_.contains(item->id)) {
            ids.append(item->id);
        }
    }
    return ids;
}

void HistoryPanelModel::recompute() {
    isDirty_ = false;
    const HistoryStore& history = store();
    const QList<ClipboardItem>& items = history.items();

    QSet<QUuid> listMembers;
    std::function<bool(const ClipboardItem&)> inSection;
    switch (section_.caseKind()) {
    case HistorySection::Kind::history:
        break;
    case HistorySection::Kind::favorites:
        inSection = [](const ClipboardItem& item) { return item.isFavorite; };
        break;
    case HistorySection::Kind::list:
        if (const std::optional<ItemList> list = history.list(section_.listID())) {
            listMembers = QSet<QUuid>(list->itemIDs.cbegin(), list->itemIDs.cend());
        }
        inSection = [&](const ClipboardItem& item) { return listMembers.contains(item.id); };
        break;
    case HistorySection::Kind::app:
        inSection = [this](const ClipboardItem& item) {
            return item.sourceName && *item.sourceName == section_.appName();
        };
        break;
    case HistorySection::Kind::kind:
        inSection = [this](const ClipboardItem& item) { return item.kind == section_.itemKind(); };
        break;
    }

    QList<QUuid> found;
    const bool searching = isSearching(query_);
    if (searching) {
        found = searchIndex().filter(query_);
    }

    // The index holds the whole history in its order and answers in that order, so the matches
    // are met one after the other while walking the history: no set of ids is needed.
    visible_.clear();
    visible_.reserve(searching ? found.size() : items.size());
    qsizetype next = 0;
    for (const ClipboardItem& item : items) {
        if (searching) {
            if (next == found.size() || found[next] != item.id) {
                continue;
            }
            ++next;
        }
        if (!inSection || inSection(item)) {
            visible_.append(&item);
        }
    }

    shortcutIndexes_.clear();
    for (int i = 0; i < std::min<qsizetype>(shortcutCount, visible_.size()); ++i) {
        shortcutIndexes_.insert(visible_[i]->id, i + 1);
    }

    groups_.clear();
    if (!visible_.isEmpty()) {
        if (section_.caseKind() == HistorySection::Kind::history) {
            const DateBucketBoundaries buckets(services_.clock.now(), services_.calendar);
            std::array<QList<const ClipboardItem*>, allDateBuckets.size()> byBucket;
            for (const ClipboardItem* item : std::as_const(visible_)) {
                byBucket[static_cast<size_t>(buckets.bucket(item->lastUsedAt))].append(item);
            }
            for (const DateBucket bucket : allDateBuckets) {
                QList<const ClipboardItem*>& bucketItems = byBucket[static_cast<size_t>(bucket)];
                if (!bucketItems.isEmpty()) {
                    groups_.append(
                        HistoryGroup{groupID(bucket), title(bucket), std::move(bucketItems)});
                }
            }
        } else {
            groups_.append(HistoryGroup{QStringLiteral("all"), std::nullopt, visible_});
        }
    }

    // The sidebar's filters depend on the history alone, not on the section or the search.
    if (filtersDirty_) {
        refreshFilters();
        filtersDirty_ = false;
    }

    // One walk keeps what is still visible of the selection, the focus and the anchor.
    QSet<QUuid> selection;
    bool focusVisible = false;
    bool anchorVisible = false;
    for (const ClipboardItem* item : std::as_const(visible_)) {
        if (!selection_.isEmpty() && selection_.contains(item->id)) {
            selection.insert(item->id);
        }
        focusVisible = focusVisible || focusID_ == item->id;
        anchorVisible = anchorVisible || anchorID_ == item->id;
    }
    selection_ = std::move(selection);
    if (!focusVisible) {
        focusID_.reset();
    }
    if (!anchorVisible) {
        anchorID_.reset();
    }
    Q_EMIT contentChanged();
    if (selection_.isEmpty() && !visible_.isEmpty()) {
        selectOnly(visible_.first()->id);
    } else {
        Q_EMIT selectionChanged();
    }
}

void HistoryPanelModel::refreshFilters() {
    QSet<ItemKind> seenKinds;
    QSet<QString> seenNames;
    QList<HistoryAppEntry> entries;
    for (const ClipboardItem& item : store().items()) {
        seenKinds.insert(item.kind);
        if (item.sourceName && !item.sourceName->isEmpty() &&
            !seenNames.contains(*item.sourceName)) {
            seenNames.insert(*item.sourceName);
            entries.append(HistoryAppEntry{*item.sourceName, item.id});
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const HistoryAppEntry& a, const HistoryAppEntry& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    apps_ = std::move(entries);
    kinds_.clear();
    for (const ItemKind kind : allItemKinds) {
        if (seenKinds.contains(kind)) {
            kinds_.append(kind);
        }
    }
}

} // namespace vellomira
