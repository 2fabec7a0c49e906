#pragma once

#include "App/ClipboardHistory/PanelIcons.h"

#include <QAbstractButton>
#include <QImage>
#include <optional>

namespace vellomira {

// One row of the history sidebar: a symbol or an application's icon, a title on one line cut at
// its end, a fill when its section is shown and a stronger one while a drag it accepts hovers.
class SidebarButton : public QAbstractButton {
    Q_OBJECT

public:
    SidebarButton(const QString& title, const QString& symbol, PanelIcons icons,
                  QWidget* parent = nullptr);

    void setIcon(const QImage& icon);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isDropTarget() const { return dropTarget_; }
    void setDropTarget(bool target);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    PanelIcons icons_;
    QImage icon_;
    bool selected_ = false;
    bool dropTarget_ = false;
};

} // namespace vellomira
