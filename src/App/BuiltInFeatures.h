#pragma once

#include "App/FeatureWiring.h"
#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"

namespace vellomira {

// The program's utilities, built over the hosts the program entry chose, in the order every
// reconcile follows: right-click focus, Finder cut, Finder keys, clipboard history, volume
// mixer. A utility whose code is not part of this build is left out.
namespace BuiltInFeatures {

FeatureBuilder builder(ClipboardHistoryHosts clipboardHosts);

} // namespace BuiltInFeatures

} // namespace vellomira
