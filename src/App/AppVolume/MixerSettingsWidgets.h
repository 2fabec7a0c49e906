#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vellomira {

struct PanelIcons;

// The few kinds of text the mixer's settings views are made of, drawn alike in all four.
namespace MixerSettingsWidgets {

// A help text: the callout size, the muted colour, wrapping onto as many lines as it needs.
QLabel* helpText(const QString& text, QWidget* parent);
// A heading: the callout size, semibold.
QLabel* heading(const QString& text, QWidget* parent);
// A plain line at the callout size.
QLabel* callout(const QString& text, QWidget* parent);
// A small muted note beside a name.
QLabel* caption(const QString& text, QWidget* parent);
// A warning line: the triangle and a wrapping muted text, which the caller sets.
QWidget* warning(const PanelIcons& icons, QLabel*& text, QWidget* parent);

} // namespace MixerSettingsWidgets

} // namespace vellomira
