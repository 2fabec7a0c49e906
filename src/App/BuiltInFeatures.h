#pragma once

#include "App/FeatureWiring.h"
#include "Platform/AppVolume/AppVolumeEnvironment.h"
#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"
#include "Platform/FinderCut/FinderHosts.h"
#include "Platform/RightClickFocus/RightClickFocusHosts.h"

#include <QVersionNumber>

namespace vellomira {

// The program's utilities, built over the hosts the program entry chose, in the order every
// reconcile follows: right-click focus, Finder cut, Finder keys, clipboard history, volume
// mixer.
namespace BuiltInFeatures {

// Every utility's host services. The program entry fills them from one set of desktop
// services, so that a service the utilities share (the applications, the posted events and
// their ledger, the hot keys) exists once in the process.
struct Hosts {
    RightClickFocusHosts rightClick;
    FinderHosts finder;
    ClipboardHistoryHosts clipboard;
    AppVolumeHosts appVolume;
    // The system's version as the mixer counts them: its taps need 14.2 or later.
    QVersionNumber osVersion;
};

FeatureBuilder builder(Hosts hosts);

} // namespace BuiltInFeatures

} // namespace vellomira
