#pragma once

#include <QString>
#include <functional>

namespace vellomira {

// The X11 primary selection, which X terminals paste from the keyboard (Shift+Insert), lent to
// a text for one paste. The user's own primary selection is what they last selected: it is
// read before the text takes its place, and put back once the paste has taken the text.
class PrimarySelection {
public:
    virtual ~PrimarySelection() = default;

    // Puts `text` in the primary selection and calls `ready` once on the main thread: true when
    // the text is there to be pasted, false when it could not be put there. Once a program has
    // taken the text, or `holdTime` seconds after `ready` when none does, the selection holds
    // again the text it held before; it is left empty when it held none, or when what it held
    // could not be read. Main thread only.
    virtual void lend(const QString& text, std::function<void(bool ready)> ready) = 0;

    static constexpr double holdTime = 2.0;
};

} // namespace vellomira
