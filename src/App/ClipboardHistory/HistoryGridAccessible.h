#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QUuid>

namespace vellomira {

class HistoryGridView;

// The grid for assistive technologies: a list whose children are the tiles of the visible
// entries, in grid order, each one element of its own.
class HistoryGridAccessible final : public QAccessibleWidget {
public:
    explicit HistoryGridAccessible(HistoryGridView* grid);
    ~HistoryGridAccessible() override;

    // Makes Qt use this module's accessible elements for the grid and the sidebar's list rows.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    HistoryGridView* grid() const;
    QAccessibleInterface* tile(const QUuid& id) const;

    // One element per entry, kept while the grid lives so that each keeps its identity.
    mutable QHash<QUuid, QAccessible::Id> tiles_;
};

} // namespace vellomira
