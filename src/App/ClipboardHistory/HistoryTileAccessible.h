#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>
#include <QUuid>

namespace vellomira {

class HistoryGridView;

// One tile of the grid for assistive technologies: a button named by the entry's spoken
// description, selected while the entry is, whose default action chooses the entry alone and
// whose one named action marks or unmarks it as a favourite.
class HistoryTileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    HistoryTileAccessible(HistoryGridView* grid, const QUuid& id);

    const QUuid& id() const { return id_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<HistoryGridView> grid_;
    QUuid id_;
};

} // namespace vellomira
