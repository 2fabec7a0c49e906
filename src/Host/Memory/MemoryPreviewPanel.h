#pragma once

#include "Host/PreviewPanel.h"

#include <utility>

namespace vellomira {

// A preview window that only remembers what it shows; a test closes it as the user would.
class MemoryPreviewPanel final : public PreviewPanel {
public:
    bool isVisible() const override { return visible_; }
    void show(const PreviewFiles& files, std::function<void()> onEnded,
              const Placement& placement) override {
        files_ = files;
        shown_ = 0;
        placement_ = placement;
        visible_ = true;
        onEnded_ = std::move(onEnded);
        ++showCount_;
    }
    void update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) override {
        files_ = files;
        if (shown_ >= grownAt) {
            shown_ += grownBy;
        }
        ++updateCount_;
    }
    void close() override {
        if (!visible_) {
            return;
        }
        visible_ = false;
        // Taken out first: the callback may show the preview again.
        if (std::function<void()> ended = std::exchange(onEnded_, {})) {
            ended();
        }
    }

    const PreviewFiles& files() const { return files_; }
    // The file shown, which the user moves through the files with the arrows.
    qsizetype shown() const { return shown_; }
    void showFile(qsizetype index) { shown_ = index; }
    const Placement& placement() const { return placement_; }
    int showCount() const { return showCount_; }
    int updateCount() const { return updateCount_; }

private:
    bool visible_ = false;
    PreviewFiles files_;
    qsizetype shown_ = 0;
    Placement placement_;
    std::function<void()> onEnded_;
    int showCount_ = 0;
    int updateCount_ = 0;
};

} // namespace vellomira
