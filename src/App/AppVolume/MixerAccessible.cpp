#include "App/AppVolume/MixerAccessible.h"

#include "App/AppVolume/VolumeRowWidget.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vellomira {

namespace {

const char* const readingProperty = "vellomiraAccessibleReading";

std::optional<SliderReading> readingOf(const QObject* slider) {
    const QVariant reading = slider->property(readingProperty);
    if (!reading.isValid()) {
        return std::nullopt;
    }
    return reading.value<SliderReading>();
}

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
        if (type == QAccessible::Value || type == QAccessible::Description) {
            if (const auto reading = readingOf(slider())) {
                return reading->text;
            }
        }
        if (type == QAccessible::Value) {
            return QString::number(slider()->value());
        }
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override {
        const auto reading = readingOf(slider());
        return reading ? reading->current : double(slider()->value());
    }
    void setCurrentValue(const QVariant& value) override {
        const double steps =
            std::round(double(slider()->minimum()) + (value.toDouble() - minimum()) / stepSize());
        slider()->setValue(
            int(std::clamp(steps, double(slider()->minimum()), double(slider()->maximum()))));
    }
    QVariant maximumValue() const override {
        const auto reading = readingOf(slider());
        return reading ? reading->maximum : double(slider()->maximum());
    }
    QVariant minimumValue() const override { return minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep() * stepSize(); }

private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(widget()); }

    double minimum() const {
        const auto reading = readingOf(slider());
        return reading ? reading->minimum : double(slider()->minimum());
    }
    // One step of the slider in the shown unit.
    double stepSize() const {
        const auto reading = readingOf(slider());
        const int steps = slider()->maximum() - slider()->minimum();
        if (!reading || steps <= 0 || reading->maximum <= reading->minimum) {
            return 1.0;
        }
        return (reading->maximum - reading->minimum) / steps;
    }
};

QAccessibleInterface* mixerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vellomira::VolumeRowWidget")) {
        return new MixerRowAccessible(static_cast<VolumeRowWidget*>(object));
    }
    // The mixer's own sliders, and any other given a reading before its interface was first
    // asked for.
    if (className == QLatin1String("vellomira::VolumeSlider") ||
        (className == QLatin1String("QSlider") && readingOf(object))) {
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

void MixerAccessible::setValue(QAbstractSlider* slider, const SliderReading& reading) {
    install();
    const std::optional<SliderReading> before = readingOf(slider);
    slider->setProperty(readingProperty, QVariant::fromValue(reading));
    if (!before) {
        return;
    }
    // The slider tells of its own steps; a boost changes the shown value with the steps
    // unchanged, and the words change with either. Screen readers keep what they were last
    // told until told again.
    if (before->text != reading.text) {
        QAccessibleEvent described(slider, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    if (before->current != reading.current || before->minimum != reading.minimum ||
        before->maximum != reading.maximum) {
        QAccessibleValueChangeEvent changed(slider, reading.current);
        QAccessible::updateAccessibility(&changed);
    }
}

} // namespace vellomira
