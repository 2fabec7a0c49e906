#include "App/ClipboardHistory/PanelKeyEvent.h"

namespace vellomira {

std::optional<PanelKey> PanelKeyEvent::key() const {
    switch (keyCode) {
    case 36:
    case 76:
        return PanelKey(PanelKey::Kind::returnKey);
    case 48:
        return PanelKey(PanelKey::Kind::tab);
    case 49:
        return PanelKey(PanelKey::Kind::space);
    case 51:
        return PanelKey(PanelKey::Kind::deleteBackward);
    case 53:
        return PanelKey(PanelKey::Kind::escape);
    case 117:
        return PanelKey(PanelKey::Kind::deleteForward);
    case 123:
        return PanelKey(PanelKey::Kind::left);
    case 124:
        return PanelKey(PanelKey::Kind::right);
    case 125:
        return PanelKey(PanelKey::Kind::down);
    case 126:
        return PanelKey(PanelKey::Kind::up);
    default:
        break;
    }
    if (charactersIgnoringModifiers.isEmpty()) {
        return std::nullopt;
    }
    return PanelKey::character(charactersIgnoringModifiers);
}

} // namespace vellomira
