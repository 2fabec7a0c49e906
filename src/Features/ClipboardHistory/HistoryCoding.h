#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"
#include "Features/ClipboardHistory/ColorValue.h"
#include "Features/ClipboardHistory/HistoryIndex.h"
#include "Features/ClipboardHistory/ItemDetail.h"
#include "Features/ClipboardHistory/ItemList.h"
#include "Features/ClipboardHistory/PixelSize.h"

#include <QByteArray>

// The saved form of the history's values, one JSON value each, written compact with keys in
// their fixed order. Readers throw `HistoryDecodingError`. `HistoryIndex::encoded()` and
// `decoded()` use the same rules for the whole document.
namespace vellomira::HistoryCoding {

QByteArray encode(const ColorValue& color);
QByteArray encode(const PixelSize& size);
QByteArray encode(const ItemDetail& detail);
QByteArray encode(const ClipboardItem& item);
QByteArray encode(const ItemList& list);

ColorValue decodeColorValue(const QByteArray& json);
PixelSize decodePixelSize(const QByteArray& json);
ItemDetail decodeItemDetail(const QByteArray& json);
ClipboardItem decodeClipboardItem(const QByteArray& json);
ItemList decodeItemList(const QByteArray& json);

// The index read member by member and entry by entry, without the parsed form of the whole
// document: what `HistoryIndex::decoded()` tries first. Nothing where the document is not one
// that reads that way without fault; `decoded()` then reads it whole.
std::optional<HistoryIndex> decodeIndexStreaming(const QByteArray& json);

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": canonical form, upper case.
QByteArray uuidText(const QUuid& uuid);
// The canonical 36-character form with hyphens, either case; nothing for anything else.
std::optional<QUuid> parseUuid(std::string_view text);

} // namespace vellomira::HistoryCoding
