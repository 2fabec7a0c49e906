#include "Features/AppVolume/AppVolumeList.h"

#include <algorithm>

namespace vellomira {

void AppVolumeList::update(std::vector<AppAudioRow> rows) {
    rows_ = std::move(rows);
    if (selectedID_ && std::none_of(rows_.begin(), rows_.end(), [&](const AppAudioRow& row) {
            return row.id == *selectedID_;
        })) {
        selectedID_.reset();
    }
}

void AppVolumeList::move(Step step) {
    const auto selected = std::find_if(rows_.begin(), rows_.end(), [&](const AppAudioRow& row) {
        return selectedID_ && row.id == *selectedID_;
    });
    if (selected == rows_.end()) {
        selectedID_ = rows_.empty() ? std::nullopt : std::optional<QString>(rows_.front().id);
        return;
    }
    const std::ptrdiff_t index = selected - rows_.begin();
    const std::ptrdiff_t candidate = step == Step::previous ? index - 1 : index + 1;
    if (candidate >= 0 && candidate < std::ssize(rows_)) {
        selectedID_ = rows_[static_cast<std::size_t>(candidate)].id;
    }
}

} // namespace vellomira
