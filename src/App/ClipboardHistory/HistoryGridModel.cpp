#include "App/ClipboardHistory/HistoryGridModel.h"

#include "App/ClipboardHistory/HistoryGridLayout.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/HistoryTileContent.h"
#include "Host/Clock.h"

namespace vellomira {

TileState HistoryGridModel::tileState(const ClipboardItem& item, bool hovering) const {
    const ClipboardHistorySettings& settings = model_.feature().settings();
    TileState state;
    state.size = settings.tileSize;
    state.isSelected = model_.selection().contains(item.id);
    state.isFocused = model_.focusID() == item.id;
    state.shortcut = model_.shortcutIndex(item.id);
    state.alwaysShowInfo = settings.alwaysShowInfo;
    state.revealPrivate = item.isPrivate && state.isSelected && model_.optionHeld();
    state.hovering = hovering;
    return state;
}

int HistoryGridModel::layOut(double width) {
    const int columns = HistoryGridLayout::columnCount(width, model_.feature().settings().tileSize);
    model_.setColumns(columns);
    return columns;
}

void HistoryGridModel::click(const QUuid& id, bool command, bool shift) {
    model_.click(id, command, shift);
}

void HistoryGridModel::doubleClick(const QUuid& id) {
    model_.selectOnly(id);
    model_.choose(model_.selectedIDs(), false,
                  model_.feature().settings().chooseAction ==
                      ClipboardHistorySettings::ChooseAction::paste);
}

QString HistoryGridModel::favoriteActionTitle(const ClipboardItem& item) const {
    return item.isFavorite ? QStringLiteral("Quitar de Favoritos")
                           : QStringLiteral("Añadir a Favoritos");
}

void HistoryGridModel::toggleFavorite(const QUuid& id) {
    model_.toggleFavorite({id});
}

QString HistoryGridModel::accessibilityLabel(const ClipboardItem& item) const {
    return HistoryTileContent::accessibilityDescription(item, model_.clock().now(),
                                                        model_.calendar().timeZone);
}

} // namespace vellomira
