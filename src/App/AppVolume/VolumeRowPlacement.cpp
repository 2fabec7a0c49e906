#include "App/AppVolume/VolumeRowPlacement.h"

#include <algorithm>

namespace vellomira {

VolumeRowPlacement::VolumeRowPlacement(std::vector<int> heights) : heights_(std::move(heights)) {
    tops_.reserve(heights_.size());
    int top = 0;
    for (const int height : heights_) {
        tops_.push_back(top);
        top += height + spacing;
    }
}

int VolumeRowPlacement::totalHeight() const {
    if (tops_.empty()) {
        return 0;
    }
    return tops_.back() + heights_.back() + bottomMargin;
}

std::pair<std::size_t, std::size_t> VolumeRowPlacement::rowsWithin(int from, int to) const {
    if (from >= to) {
        return {0, 0};
    }
    // The first row whose bottom lies below `from`: rows stand in order, so their bottoms rise
    // with them.
    std::size_t first = 0;
    std::size_t count = tops_.size();
    while (count > 0) {
        const std::size_t half = count / 2;
        const std::size_t middle = first + half;
        if (tops_[middle] + heights_[middle] <= from) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // Past the last row whose top lies above `to`.
    const auto end = std::lower_bound(tops_.begin() + std::ptrdiff_t(first), tops_.end(), to);
    const auto last = static_cast<std::size_t>(end - tops_.begin());
    return {first, std::max(first, last)};
}

} // namespace vellomira
