#pragma once

#include "App/ClipboardHistory/TileMenuModel.h"

class QMenu;
class QWidget;

namespace vellomira {

// The context menu of a tile as a Qt menu, built when it opens from the menu's model.
namespace TileMenu {

QMenu* make(const QList<TileMenuModel::Entry>& entries, QWidget* parent);

} // namespace TileMenu

} // namespace vellomira
