#pragma once

#include "Host/InputEventPoster.h"

#include <QList>

namespace vellomira {

// Records what the program posts; can refuse, as when no event can be made.
class MemoryInputEventPoster final : public InputEventPoster {
public:
    bool post(const InputEvent& event) override {
        if (refusing_) {
            return false;
        }
        posted_.append(event);
        return true;
    }

    void setRefusing(bool refusing) { refusing_ = refusing; }
    const QList<InputEvent>& posted() const { return posted_; }
    void clear() { posted_.clear(); }

private:
    bool refusing_ = false;
    QList<InputEvent> posted_;
};

} // namespace vellomira
