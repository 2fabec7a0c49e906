#pragma once

namespace vellomira::DesktopMotion {

// Whether the desktop asks programs to keep motion down: GNOME's and its kin's interface
// setting with animations switched off. False where the desktop keeps no such setting.
bool isReduced();

} // namespace vellomira::DesktopMotion
