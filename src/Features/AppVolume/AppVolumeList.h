#pragma once

#include "Features/AppVolume/AppAudioRow.h"

#include <QString>
#include <optional>
#include <vector>

namespace vellomira {

// The mixer panel's rows and its keyboard selection.
class AppVolumeList {
public:
    enum class Step { previous, next };

    AppVolumeList() = default;
    explicit AppVolumeList(std::vector<AppAudioRow> rows) : rows_(std::move(rows)) {}

    const std::vector<AppAudioRow>& rows() const { return rows_; }
    const std::optional<QString>& selectedID() const { return selectedID_; }

    // The selection stays only while a row with its id is still present.
    void update(std::vector<AppAudioRow> rows);
    // Without a selection among the rows, selects the first row; otherwise moves one row, never
    // past either end and never wrapping around.
    void move(Step step);

    friend bool operator==(const AppVolumeList&, const AppVolumeList&) = default;

private:
    std::vector<AppAudioRow> rows_;
    std::optional<QString> selectedID_;
};

} // namespace vellomira
