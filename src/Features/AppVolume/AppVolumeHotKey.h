#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include <QString>
#include <array>
#include <optional>

namespace vellomira {

namespace HotKeyCombos {
// The mixer panel's global hot key, ⌃⌥M (46 is the M key). Fixed: the user cannot change it
// and it is never stored.
inline constexpr HotKeyCombo appVolume{46, HotKeyCombo::Modifiers::control |
                                               HotKeyCombo::Modifiers::option};
} // namespace HotKeyCombos

// The volume actions the user can give a global hot key; the raw value names the
// preference that holds the combination ("hotKey." followed by it).
enum class AppVolumeHotKeyAction { up, down, mute };

namespace AppVolumeHotKeyActions {
inline constexpr std::array<AppVolumeHotKeyAction, 3> allCases = {
    AppVolumeHotKeyAction::up, AppVolumeHotKeyAction::down, AppVolumeHotKeyAction::mute};
QString rawValue(AppVolumeHotKeyAction action);
// Exactly "up", "down" or "mute".
std::optional<AppVolumeHotKeyAction> fromRawValue(const QString& rawValue);
} // namespace AppVolumeHotKeyActions

// The auto-repeat of a held volume hot key, in seconds.
namespace AppVolumeRepeat {
inline constexpr double initialDelay = 0.375;
inline constexpr double interval = 0.09;
} // namespace AppVolumeRepeat

// Percent per volume step; the raw value is the percent.
enum class AppVolumeStep { coarse = 10, normal = 5, fine = 2, extraFine = 1 };

namespace AppVolumeSteps {
inline constexpr std::array<AppVolumeStep, 4> allCases = {
    AppVolumeStep::coarse, AppVolumeStep::normal, AppVolumeStep::fine, AppVolumeStep::extraFine};
inline constexpr int percent(AppVolumeStep step) {
    return static_cast<int>(step);
}
// Exactly 10, 5, 2 or 1.
std::optional<AppVolumeStep> fromRawValue(int rawValue);
} // namespace AppVolumeSteps

// How much room a mixer row takes.
enum class AppVolumeDensity { compact, comfortable, spacious };

namespace AppVolumeDensities {
inline constexpr std::array<AppVolumeDensity, 3> allCases = {
    AppVolumeDensity::compact, AppVolumeDensity::comfortable, AppVolumeDensity::spacious};
QString rawValue(AppVolumeDensity density);
std::optional<AppVolumeDensity> fromRawValue(const QString& rawValue);
// Points.
int iconSize(AppVolumeDensity density);
int rowPadding(AppVolumeDensity density);
} // namespace AppVolumeDensities

} // namespace vellomira
