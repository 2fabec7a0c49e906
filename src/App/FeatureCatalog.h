#pragma once

#include "App/FeaturePresentation.h"

#include <QList>
#include <QString>
#include <functional>

namespace vellomira {

struct HotKeyCombo;

// The presentations of the five utilities, in the order the main window lists them.
namespace FeatureCatalog {

// How a hot key is written for the user: its key as the current keyboard layout labels it.
using HotKeyLabel = std::function<QString(const HotKeyCombo&)>;

// The texts name the panels' default hot keys through `label`; without one, their keys read
// as on a US keyboard.
QList<FeaturePresentation> entries(const HotKeyLabel& label = {});

} // namespace FeatureCatalog

} // namespace vellomira
