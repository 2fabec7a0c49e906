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
        placement_ = placement;
        visible_ = true;
        onEnded_ = std::move(onEnded);
        ++showCount_;
    }
    void update(const PreviewFiles& files) override {
        files_ = files;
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
    const Placement& placement() const { return placement_; }
    int showCount() const { return showCount_; }
    int updateCount() const { return updateCount_; }

private:
    bool visible_ = false;
    PreviewFiles files_;
    Placement placement_;
    std::function<void()> onEnded_;
    int showCount_ = 0;
    int updateCount_ = 0;
};

} // namespace vellomira
