#pragma once

#include "App/FeaturePresentation.h"

#include <QList>

namespace vellomira {

// The presentations of the five utilities, in the order the main window lists them.
namespace FeatureCatalog {

const QList<FeaturePresentation>& entries();

} // namespace FeatureCatalog

} // namespace vellomira
