#pragma once

#include <QString>

class QAbstractSlider;

namespace vellomira {

// What assistive technologies read of the mixer's own widgets where Qt's defaults fall short:
// an application row that says when it is the selected one, and sliders whose value reads as
// the panel shows it ("75 %", "40 por ciento", "+3 dB") instead of the bare number.
namespace MixerAccessible {

// Once per program; harmless to call again.
void install();
// The text read as the slider's value from now on.
void setValueText(QAbstractSlider* slider, const QString& text);

} // namespace MixerAccessible

} // namespace vellomira
