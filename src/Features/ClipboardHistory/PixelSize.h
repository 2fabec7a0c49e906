#pragma once

#include <QtGlobal>

namespace vellomira {

struct PixelSize {
    qint64 width = 0;
    qint64 height = 0;

    friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

} // namespace vellomira
