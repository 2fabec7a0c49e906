#pragma once

#include "Features/ClipboardHistory/ColorValue.h"

#include <QtGlobal>

namespace vellomira {

// The count, size or colour shown with an entry's kind. Equal when the case and its payload
// are equal.
class ItemDetail {
public:
    enum class Kind { none, lines, pixels, fileCount, table, events, color };

    constexpr ItemDetail() = default;

    static constexpr ItemDetail none() { return ItemDetail(); }
    static constexpr ItemDetail lines(qint64 count) { return ItemDetail(Kind::lines, count, 0); }
    static constexpr ItemDetail pixels(qint64 width, qint64 height) {
        return ItemDetail(Kind::pixels, width, height);
    }
    static constexpr ItemDetail fileCount(qint64 count) {
        return ItemDetail(Kind::fileCount, count, 0);
    }
    static constexpr ItemDetail table(qint64 rows, qint64 columns) {
        return ItemDetail(Kind::table, rows, columns);
    }
    static constexpr ItemDetail events(qint64 count) { return ItemDetail(Kind::events, count, 0); }
    static constexpr ItemDetail color(ColorValue value) {
        ItemDetail detail(Kind::color, 0, 0);
        detail.color_ = value;
        return detail;
    }

    constexpr Kind kind() const { return kind_; }
    // The count of `lines`, `fileCount` and `events`.
    constexpr qint64 count() const { return first_; }
    constexpr qint64 width() const { return first_; }
    constexpr qint64 height() const { return second_; }
    constexpr qint64 rows() const { return first_; }
    constexpr qint64 columns() const { return second_; }
    constexpr const ColorValue& colorValue() const { return color_; }

    // Fields a case does not use stay zero, so comparing every field compares case and payload.
    friend constexpr bool operator==(const ItemDetail&, const ItemDetail&) = default;

private:
    constexpr ItemDetail(Kind kind, qint64 first, qint64 second)
        : kind_(kind), first_(first), second_(second) {}

    Kind kind_ = Kind::none;
    qint64 first_ = 0;
    qint64 second_ = 0;
    ColorValue color_;
};

} // namespace vellomira
