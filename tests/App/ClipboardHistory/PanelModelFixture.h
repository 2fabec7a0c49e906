#pragma once

#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Host/Memory/MemoryAnnouncer.h"
#include "Host/Memory/MemoryLauncher.h"

#include <gtest/gtest.h>

namespace vellomira::test {

// One history entry as a test writes it: a text, and whatever else the case needs.
struct Entry {
    Entry(QString text_, ItemKind kind_ = ItemKind::text,
          const std::optional<QString>& source_ = std::nullopt, bool favorite_ = false,
          bool isPrivate_ = false, double age_ = 0)
        : text(std::move(text_)), kind(kind_), favorite(favorite_), isPrivate(isPrivate_),
          age(age_) {
        // Assigned only when given: GCC takes a moved empty optional for an uninitialised one.
        if (source_) {
            source = *source_;
        }
    }

    QString text;
    ItemKind kind = ItemKind::text;
    std::optional<QString> source;
    bool favorite = false;
    bool isPrivate = false;
    // Seconds before the test clock's now when it was last used.
    double age = 0;
    ItemDetail detail;
    std::optional<QString> linkTitle;
};

inline ClipboardItem makeItem(const Entry& entry, Date now) {
    ClipboardItem::Fields fields;
    fields.id = QUuid::createUuid();
    fields.kind = entry.kind;
    fields.detail = entry.detail;
    fields.isPrivate = entry.isPrivate;
    fields.text = entry.text;
    fields.sourceName = entry.source;
    if (entry.source) {
        fields.sourceBundleID = entry.source->toLower();
    }
    fields.copiedAt = now.addingSeconds(-entry.age);
    fields.fingerprint = fields.id.toString();
    fields.pasteboardTypes = {{QStringLiteral("public.utf8-plain-text")}};
    fields.isFavorite = entry.favorite;
    fields.linkTitle = entry.linkTitle;
    return ClipboardItem::make(std::move(fields));
}

// A history of these entries, the first one newest, and their ids.
inline std::pair<HistoryStore, QList<QUuid>> historyOf(const QList<Entry>& entries,
                                                       QList<ItemList> lists, Date now) {
    QList<ClipboardItem> items;
    QList<QUuid> ids;
    for (const Entry& entry : entries) {
        items.append(makeItem(entry, now));
        ids.append(items.last().id);
    }
    return {HistoryStore(HistoryIndex::make(items, std::move(lists))), ids};
}

// A panel model over the fake feature and in-memory services, on virtual time, in UTC with
// weeks starting on Monday.
struct PanelModelTest : ::testing::Test {
    FakeClipboardPanelFeature feature;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryAnnouncer announcer;
    MemoryLauncher launcher;
    HistoryCalendar calendar{QTimeZone::utc(), Qt::Monday};
    ManualWorkQueueFactory workQueues;
    HistoryPanelModel model{feature, HistoryPanelModel::Services{scheduler, clock, announcer,
                                                                 launcher, calendar, workQueues}};

    // Replaces the history with these entries, the first one newest, and opens the panel.
    QList<QUuid> open(const QList<Entry>& entries, QList<ItemList> lists = {}) {
        const QList<QUuid> ids = put(entries, std::move(lists));
        model.activate(true);
        return ids;
    }
    QList<QUuid> put(const QList<Entry>& entries, QList<ItemList> lists = {}) {
        auto [store, ids] = historyOf(entries, std::move(lists), clock.now());
        feature.setStore(std::move(store));
        return ids;
    }
    QList<QUuid> texts(int count) {
        QList<Entry> entries;
        for (int i = 0; i < count; ++i) {
            entries.append(Entry{QStringLiteral("texto %1").arg(i)});
        }
        return open(entries);
    }

    QList<QUuid> visibleIDs() const {
        QList<QUuid> ids;
        for (const ClipboardItem* item : model.visible()) {
            ids.append(item->id);
        }
        return ids;
    }
    QSet<QUuid> selected(const QList<QUuid>& ids) const {
        return QSet<QUuid>(ids.cbegin(), ids.cend());
    }
    // Runs the main-thread tasks the model posted.
    void settle() { scheduler.runPending(); }
};

} // namespace vellomira::test
