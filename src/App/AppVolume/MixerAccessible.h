#pragma once

#include "App/AppVolume/SliderReading.h"

class QAbstractSlider;

namespace vellomira {

// What assistive technologies read of the mixer's own widgets where Qt's defaults fall short:
// an application row that says when it is the selected one, and sliders whose value reads as
// the panel shows it ("75 %", "40 por ciento", "+3 dB") instead of the bare number.
//
// A slider's words are its value text and also its description: Qt 6.4's bridge to AT-SPI
// carries no value text, only numbers and the description, so a screen reader on Linux hears
// the words from the description and the number in the unit the panel shows.
namespace MixerAccessible {

// Once per program; harmless to call again.
void install();
// What the slider's value reads as from now on. Its numbers are the reading's range mapped
// linearly onto the slider's own: a value set by assistive technology in the shown unit moves
// the slider to the step that stands for it.
void setValue(QAbstractSlider* slider, const SliderReading& reading);

} // namespace MixerAccessible

} // namespace vellomira
