#pragma once

#include "Features/ClipboardHistory/ItemKind.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace vellomira {

// The part of the history the panel shows, as the sidebar picks it: everything, the
// favourites, one user list, the entries of one source application or of one kind. Never
// stored.
class HistorySection {
public:
    enum class Kind { history, favorites, list, app, kind };

    static HistorySection history() { return HistorySection(Kind::history); }
    static HistorySection favorites() { return HistorySection(Kind::favorites); }
    static HistorySection list(const QUuid& id) {
        HistorySection section(Kind::list);
        section.listID_ = id;
        return section;
    }
    static HistorySection app(const QString& name) {
        HistorySection section(Kind::app);
        section.appName_ = name;
        return section;
    }
    static HistorySection kind(ItemKind kind) {
        HistorySection section(Kind::kind);
        section.itemKind_ = kind;
        return section;
    }

    Kind caseKind() const { return kind_; }
    // The payloads; neutral for the cases that do not carry them.
    const QUuid& listID() const { return listID_; }
    const QString& appName() const { return appName_; }
    ItemKind itemKind() const { return itemKind_; }

    // Payloads of other cases stay neutral, so comparing every field compares case and payload.
    friend bool operator==(const HistorySection&, const HistorySection&) = default;

private:
    explicit HistorySection(Kind kind) : kind_(kind) {}

    Kind kind_;
    QUuid listID_;
    QString appName_;
    ItemKind itemKind_ = ItemKind::text;
};

// The case's place in the table, then its payload.
inline size_t qHash(const HistorySection& section, size_t seed = 0) noexcept {
    switch (section.caseKind()) {
    case HistorySection::Kind::list:
        return qHashMulti(seed, static_cast<int>(section.caseKind()), section.listID());
    case HistorySection::Kind::app:
        return qHashMulti(seed, static_cast<int>(section.caseKind()), section.appName());
    case HistorySection::Kind::kind:
        return qHashMulti(seed, static_cast<int>(section.caseKind()), section.itemKind());
    case HistorySection::Kind::history:
    case HistorySection::Kind::favorites:
        break;
    }
    return qHashMulti(seed, static_cast<int>(section.caseKind()));
}

} // namespace vellomira
