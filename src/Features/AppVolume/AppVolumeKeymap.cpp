#include "Features/AppVolume/AppVolumeKeymap.h"

namespace vellomira::AppVolumeKeymap {

std::optional<AppVolumeCommand> command(const PanelKey& key, HotKeyCombo::Modifiers modifiers) {
    if (!modifiers.isEmpty()) {
        return std::nullopt;
    }
    switch (key.kind()) {
    case PanelKey::Kind::up:
        return AppVolumeCommand::selectPrevious;
    case PanelKey::Kind::down:
        return AppVolumeCommand::selectNext;
    case PanelKey::Kind::left:
        return AppVolumeCommand::decrease;
    case PanelKey::Kind::right:
        return AppVolumeCommand::increase;
    case PanelKey::Kind::tab:
        return AppVolumeCommand::switchTab;
    case PanelKey::Kind::escape:
        return AppVolumeCommand::close;
    case PanelKey::Kind::character:
        if (key.text().toLower() == QLatin1String("m")) {
            return AppVolumeCommand::toggleMute;
        }
        return std::nullopt;
    case PanelKey::Kind::returnKey:
    case PanelKey::Kind::space:
    case PanelKey::Kind::deleteBackward:
    case PanelKey::Kind::deleteForward:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vellomira::AppVolumeKeymap
