#pragma once

#include <QHashFunctions>
#include <cstddef>

namespace vellomira {

enum class PanelDirection { up, down, left, right };

inline size_t qHash(PanelDirection direction, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(direction), seed);
}

} // namespace vellomira
