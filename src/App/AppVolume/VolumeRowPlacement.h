#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vellomira {

// Where the mixer panel's application rows stand, one under the other, and which of them lie
// within a stretch of the list: the panel makes widgets only for the rows in view, so that a
// list of hundreds of applications costs a screenful of rows.
class VolumeRowPlacement {
public:
    static constexpr int spacing = 2;
    static constexpr int bottomMargin = 8;

    // One height a row, in order.
    explicit VolumeRowPlacement(std::vector<int> heights);

    std::size_t count() const { return tops_.size(); }
    int top(std::size_t row) const { return tops_[row]; }
    int height(std::size_t row) const { return heights_[row]; }
    // Of the whole list, its bottom margin included; 0 without rows.
    int totalHeight() const;
    // The rows [first, last) any part of which lies between `from` and `to` (excluded).
    std::pair<std::size_t, std::size_t> rowsWithin(int from, int to) const;

private:
    std::vector<int> heights_;
    std::vector<int> tops_;
};

} // namespace vellomira
