#include "App/Widgets.h"

#include "App/SymbolIcons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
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
    QLabel* icon = Widgets::symbol(symbol, 16, row);
    icon->setObjectName(QStringLiteral("label-symbol"));
    icon->setProperty("symbol", symbol);
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* line = Widgets::text(text, secondary, row);
    line->setObjectName(QStringLiteral("label-text"));
    layout->addWidget(line, 1);
    return row;
}

void Widgets::setLabel(QWidget* label, const QString& symbol, const QString& text) {
    auto* icon = label->findChild<QLabel*>(QStringLiteral("label-symbol"));
    if (icon->property("symbol").toString() != symbol) {
        icon->setPixmap(SymbolIcons::icon(symbol).pixmap(16, 16));
        icon->setProperty("symbol", symbol);
    }
    setText(label->findChild<QLabel*>(QStringLiteral("label-text")), text);
}

void Widgets::setText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

void Widgets::setChecked(QCheckBox* box, bool checked) {
    if (box->isChecked() != checked) {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
}

QBoxLayout* Widgets::pageContent(QWidget* page, int spacing) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(spacing);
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
