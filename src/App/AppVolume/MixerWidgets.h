#pragma once

#include "Features/AppVolume/AppVolumeWheel.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <functional>
#include <utility>

class QAbstractButton;

namespace vellomira {

// The small pieces the mixer panel's rows are made of.
namespace MixerWidgets {

QColor secondary(const QWidget* widget);
QColor accent(const QWidget* widget);
QColor grey();
// The slider's filled part in `color`, at `opacity`.
void tint(QSlider* slider, const QColor& color, double opacity);
// A font of `points` size and `weight`. The desktop's interface fonts draw their digits all of
// one width, so levels and gains do not shift as they change.
QFont font(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal);
void setColor(QWidget* widget, const QColor& color);
// A borderless 24 × 24 button that shows a symbol.
void makeSymbolButton(QAbstractButton* button);

// Calls a row's action through a copy of it: the mixer's change it makes refreshes the row,
// which replaces the row's actions while this one still runs.
template <typename Action, typename... Arguments>
void call(const Action& action, Arguments&&... arguments) {
    if (action) {
        const Action held = action;
        held(std::forward<Arguments>(arguments)...);
    }
}

} // namespace MixerWidgets

// A one-line label that cuts its text at the tail instead of widening the row. Its height is
// that of a line of its font whatever the text, so that every plain row of the mixer is as tall
// as the next (the panel counts rows without a widget at that height).
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A slider whose wheel steps go to `onSteps` (whole steps, the fraction carried to the next
// event) and are never passed on, so scrolling over it never scrolls the panel; a double click
// calls `onReset`. The value is set from outside only while the user is not dragging it.
class VolumeSlider final : public QSlider {
    Q_OBJECT

public:
    explicit VolumeSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    std::function<void(qint64 steps)> onSteps;
    std::function<void()> onReset;

    // Shows `value` unless a drag holds the slider; emits nothing.
    void showValue(int value);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Lives as long as the slider: replacing onSteps keeps the carried fraction.
    AppVolumeWheel wheel_;
};

// The mark of the control with the keyboard in a window whose controls draw none of their own
// (borderless symbol buttons, tinted sliders): a rounded outline around it, drawn over its
// parent so that it scrolls and clips with it, and deleted with that parent.
class FocusRing final : public QWidget {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* window);

    // The widget that now has the keyboard: marked when it is a control of the window.
    void follow(QWidget* focused);
    // The control it marks now; null while no control of the window has the keyboard.
    QWidget* target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* window_;
    QPointer<QWidget> target_;
};

} // namespace vellomira
