#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace vellomira {

enum class EqualizerCategory { music, voice, boost, reduce, ambience };

namespace EqualizerCategories {
inline constexpr std::array<EqualizerCategory, 5> allCases = {
    EqualizerCategory::music, EqualizerCategory::voice, EqualizerCategory::boost,
    EqualizerCategory::reduce, EqualizerCategory::ambience};

// The Spanish section title of the category in the preset menu.
QString title(EqualizerCategory category);
} // namespace EqualizerCategories

struct EqualizerPreset {
    QString name;
    EqualizerCategory category = EqualizerCategory::music;
    QList<int> bands;

    friend bool operator==(const EqualizerPreset&, const EqualizerPreset&) = default;
};

// The built-in presets.
namespace EqualizerPresets {

// The twenty presets in menu order.
const std::vector<EqualizerPreset>& all();

// The first preset whose gains equal `bands` exactly (same length, same values); the gains
// are not normalised first, so a list that only normalises to a preset names nothing.
std::optional<EqualizerPreset> preset(const QList<int>& bands);

} // namespace EqualizerPresets

} // namespace vellomira
