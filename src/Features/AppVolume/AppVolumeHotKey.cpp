#include "Features/AppVolume/AppVolumeHotKey.h"

namespace vellomira {

QString AppVolumeHotKeyActions::rawValue(AppVolumeHotKeyAction action) {
    switch (action) {
    case AppVolumeHotKeyAction::up:
        return QStringLiteral("up");
    case AppVolumeHotKeyAction::down:
        return QStringLiteral("down");
    case AppVolumeHotKeyAction::mute:
        return QStringLiteral("mute");
    }
    return {};
}

std::optional<AppVolumeHotKeyAction> AppVolumeHotKeyActions::fromRawValue(const QString& rawValue) {
    for (const auto action : allCases) {
        if (AppVolumeHotKeyActions::rawValue(action) == rawValue) {
            return action;
        }
    }
    return std::nullopt;
}

std::optional<AppVolumeStep> AppVolumeSteps::fromRawValue(int rawValue) {
    for (const auto step : allCases) {
        if (percent(step) == rawValue) {
            return step;
        }
    }
    return std::nullopt;
}

QString AppVolumeDensities::rawValue(AppVolumeDensity density) {
    switch (density) {
    case AppVolumeDensity::compact:
        return QStringLiteral("compact");
    case AppVolumeDensity::comfortable:
        return QStringLiteral("comfortable");
    case AppVolumeDensity::spacious:
        return QStringLiteral("spacious");
    }
    return {};
}

std::optional<AppVolumeDensity> AppVolumeDensities::fromRawValue(const QString& rawValue) {
    for (const auto density : allCases) {
        if (AppVolumeDensities::rawValue(density) == rawValue) {
            return density;
        }
    }
    return std::nullopt;
}

int AppVolumeDensities::iconSize(AppVolumeDensity density) {
    switch (density) {
    case AppVolumeDensity::compact:
        return 24;
    case AppVolumeDensity::comfortable:
        return 32;
    case AppVolumeDensity::spacious:
        return 40;
    }
    return 32;
}

int AppVolumeDensities::rowPadding(AppVolumeDensity density) {
    switch (density) {
    case AppVolumeDensity::compact:
        return 3;
    case AppVolumeDensity::comfortable:
        return 6;
    case AppVolumeDensity::spacious:
        return 9;
    }
    return 6;
}

} // namespace vellomira
