#pragma once

#include "Host/InputEventPoster.h"

#include <QList>

namespace vellomira {

// Records what the program posts; can refuse, as when no event can be made.
class MemoryInputEventPoster final : public InputEventPoster {
public:
    bool post(const InputEvent& event) override {
        if (refusing_ || acceptedBeforeRefusing_ == 0) {
            return false;
        }
        if (acceptedBeforeRefusing_ > 0) {
            --acceptedBeforeRefusing_;
        }
        posted_.append(event);
        return true;
    }

    void setRefusing(bool refusing) { refusing_ = refusing; }
    // Posts `accepted` more events, then refuses every one after them.
    void refuseAfter(int accepted) { acceptedBeforeRefusing_ = accepted; }
    const QList<InputEvent>& posted() const { return posted_; }
    void clear() { posted_.clear(); }

private:
    bool refusing_ = false;
    int acceptedBeforeRefusing_ = -1;
    QList<InputEvent> posted_;
};

} // namespace vellomira
