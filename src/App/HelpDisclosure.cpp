#include "App/HelpDisclosure.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomira {

HelpDisclosure::HelpDisclosure(const QString& title, const QString& details,
                               const QString& accessibleName, bool expanded,
                               std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), button_(new QToolButton(this)), details_(new QLabel(details, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    button_->setText(title);
    button_->setAutoRaise(true);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    button_->setAccessibleName(accessibleName);
    button_->setCursor(Qt::PointingHandCursor);
    details_->setWordWrap(true);
    details_->setForegroundRole(QPalette::PlaceholderText);
    details_->setVisible(expanded);
    layout->addWidget(button_, 0, Qt::AlignLeft);
    layout->addWidget(details_);
    connect(button_, &QToolButton::clicked, this, [this, onToggle = std::move(onToggle)] {
        const bool open = !details_->isVisible();
        details_->setVisible(open);
        button_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        onToggle();
    });
}

bool HelpDisclosure::isExpanded() const {
    return !details_->isHidden();
}

void HelpDisclosure::setDetails(const QString& details) {
    if (details_->text() != details) {
        details_->setText(details);
    }
}

} // namespace vellomira
