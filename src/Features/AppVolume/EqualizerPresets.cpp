#include "Features/AppVolume/EqualizerPresets.h"

#include <algorithm>

namespace vellomira {

QString EqualizerCategories::title(EqualizerCategory category) {
    switch (category) {
    case EqualizerCategory::music:
        return QStringLiteral("Música");
    case EqualizerCategory::voice:
        return QStringLiteral("Voz");
    case EqualizerCategory::boost:
        return QStringLiteral("Realce");
    case EqualizerCategory::reduce:
        return QStringLiteral("Reducción");
    case EqualizerCategory::ambience:
        return QStringLiteral("Ambiente");
    }
    return {};
}

namespace EqualizerPresets {

const std::vector<EqualizerPreset>& all() {
    using enum EqualizerCategory;
    static const std::vector<EqualizerPreset> presets = {
        {QStringLiteral("Rock"), music, {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}},
        {QStringLiteral("Pop"), music, {-1, 1, 3, 4, 3, 0, -1, -1, 1, 2}},
        {QStringLiteral("Jazz"), music, {3, 2, 1, 2, -2, -2, 0, 1, 2, 3}},
        {QStringLiteral("Clásica"), music, {3, 2, 1, 0, 0, 0, -1, -2, -2, -3}},
        {QStringLiteral("Electrónica"), music, {6, 5, 1, 0, -2, 2, 0, 1, 5, 6}},
        {QStringLiteral("Hip hop"), music, {6, 5, 3, 3, -1, -1, 1, -1, 2, 3}},
        {QStringLiteral("Podcast"), voice, {-6, -5, -3, 0, 2, 3, 4, 3, 0, -2}},
        {QStringLiteral("Voz clara"), voice, {-8, -6, -4, -2, 0, 2, 4, 5, 3, 0}},
        {QStringLiteral("Audiolibro"), voice, {-5, -4, -2, 1, 3, 3, 2, 0, -2, -4}},
        {QStringLiteral("Llamada"), voice, {-12, -10, -6, -2, 2, 4, 4, 2, -4, -8}},
        {QStringLiteral("Bajos"), boost, {7, 6, 5, 3, 1, 0, 0, 0, 0, 0}},
        {QStringLiteral("Agudos"), boost, {0, 0, 0, 0, 0, 1, 3, 5, 6, 7}},
        {QStringLiteral("Bajos y agudos"), boost, {7, 5, 2, 0, -1, -1, 0, 2, 5, 7}},
        {QStringLiteral("Loudness"), boost, {6, 4, 0, 0, -2, -2, 0, 0, 4, 6}},
        {QStringLiteral("Menos bajos"), reduce, {-9, -7, -4, -1, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("Menos agudos"), reduce, {0, 0, 0, 0, 0, 0, -2, -4, -7, -10}},
        {QStringLiteral("Menos aspereza"), reduce, {0, 0, 0, 0, 0, -1, -3, -5, -3, -1}},
        {QStringLiteral("Cine"), ambience, {4, 4, 2, 0, -1, 0, 1, 2, 3, 2}},
        {QStringLiteral("Juegos"), ambience, {3, 2, 0, -1, -1, 1, 3, 4, 3, 1}},
        {QStringLiteral("Noche"), ambience, {-4, -2, 0, 1, 2, 2, 1, -1, -4, -6}},
    };
    return presets;
}

std::optional<EqualizerPreset> preset(const QList<int>& bands) {
    const auto& presets = all();
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const EqualizerPreset& p) { return p.bands == bands; });
    if (found == presets.end()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace EqualizerPresets

} // namespace vellomira
