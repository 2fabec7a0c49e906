#include "App/AppVolume/MixerAccessible.h"

#include "App/AppVolume/VolumeRowWidget.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace vellomira {

namespace {

const char* const mixerValueTextProperty = "vellomiraAccessibleValue";

class MixerRowAccessible final : public QAccessibleWidget {
public:
    explicit MixerRowAccessible(VolumeRowWidget* row)
        : QAccessibleWidget(row, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<VolumeRowWidget*>(widget())->row().isSelected;
        return state;
    }
};

class MixerSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit MixerSliderAccessible(QAbstractSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            const QVariant text = slider()->property(mixerValueTextProperty);
            return text.isValid() ? text.toString() : QString::number(slider()->value());
        }
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(widget()); }
};

QAccessibleInterface* mixerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vellomira::VolumeRowWidget")) {
        return new MixerRowAccessible(static_cast<VolumeRowWidget*>(object));
    }
    // The mixer's own sliders, and any other given a value text before its interface was
    // first asked for.
    if (className == QLatin1String("vellomira::VolumeSlider") ||
        (className == QLatin1String("QSlider") &&
         object->property(mixerValueTextProperty).isValid())) {
        return new MixerSliderAccessible(static_cast<QAbstractSlider*>(object));
    }
    return nullptr;
}

} // namespace

void MixerAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(mixerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void MixerAccessible::setValueText(QAbstractSlider* slider, const QString& text) {
    install();
    slider->setProperty(mixerValueTextProperty, text);
}

} // namespace vellomira
