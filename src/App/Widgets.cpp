#include "App/Widgets.h"

#include "App/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vellomira {

QLabel* Widgets::text(const QString& text, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

QLabel* Widgets::styledText(const QString& text, double scale, bool bold, QWidget* parent) {
    QLabel* label = Widgets::text(text, false, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel* Widgets::symbol(const QString& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QWidget* Widgets::label(const QString& symbol, const QString& text, bool secondary,
                        QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(Widgets::symbol(symbol, 16, row), 0, Qt::AlignTop);
    layout->addWidget(Widgets::text(text, secondary, row), 1);
    return row;
}

QBoxLayout* Widgets::replaceContent(QWidget* page, QWidget*& content, int spacing) {
    if (content != nullptr) {
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(page);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(spacing);
    page->layout()->addWidget(content);
    return layout;
}

QBoxLayout* Widgets::section(QBoxLayout* page, const QString& header) {
    if (!header.isEmpty()) {
        page->addWidget(styledText(header, 1.0, true));
    }
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("section"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    page->addWidget(card);
    return layout;
}

} // namespace vellomira
