#include "App/AppVolume/MixerSettingsWidgets.h"

#include "App/ClipboardHistory/PanelIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vellomira {

namespace {

constexpr double calloutScale = 0.95;
constexpr double captionScale = 0.85;

QLabel* scaled(const QString& text, double scale, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

} // namespace

QLabel* MixerSettingsWidgets::helpText(const QString& text, QWidget* parent) {
    QLabel* label = scaled(text, calloutScale, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* MixerSettingsWidgets::heading(const QString& text, QWidget* parent) {
    QLabel* label = scaled(text, calloutScale, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* MixerSettingsWidgets::callout(const QString& text, QWidget* parent) {
    return scaled(text, calloutScale, parent);
}

QLabel* MixerSettingsWidgets::caption(const QString& text, QWidget* parent) {
    QLabel* label = scaled(text, captionScale, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* MixerSettingsWidgets::warning(const PanelIcons& icons, QLabel*& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(icons
                        .icon(QStringLiteral("exclamationmark.triangle"),
                              row->palette().color(QPalette::PlaceholderText))
                        .pixmap(14, 14));
    layout->addWidget(icon, 0, Qt::AlignTop);
    text = helpText(QString(), row);
    layout->addWidget(text, 1);
    return row;
}

} // namespace vellomira
