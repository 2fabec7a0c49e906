#pragma once

#include <QAccessibleWidget>

namespace vellomira {

class SidebarListRow;

// A list's row for assistive technologies: a button with the actions of its context menu.
class SidebarListRowAccessible final : public QAccessibleWidget {
public:
    explicit SidebarListRowAccessible(SidebarListRow* row);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QAccessible::State state() const override;
};

} // namespace vellomira
