#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace vellomira {

// The X11 primary selection, which X terminals paste from the keyboard (Shift+Insert), lent to
// a text for one paste. The user's own primary selection is what they last selected: it is
// read before the text takes its place, and put back once the paste has taken the text.
// Clipboard managers that sync or record the primary selection read it as soon as it changes
// hands: their reads do not end the lending, only the paste's does.
class PrimarySelection {
public:
    virtual ~PrimarySelection() = default;

    // Puts `text` in the primary selection and calls `ready` once on the main thread: true when
    // the text is there to be pasted, false when it could not be put there. A concealed text
    // (a private entry) carries the markers the clipboard carries for it, so that clipboard
    // managers that watch the primary selection leave it out. Once a program of the process
    // `reader` (the paste's target) has taken the text, or `holdTime` seconds after `ready` when
    // it does not, the selection holds again the text it held before, concealed as it was; it
    // is left empty when it held none, or when what it held could not be read. Main thread
    // only.
    virtual void lend(const QString& text, bool concealed, qint32 reader,
                      std::function<void(bool ready)> ready) = 0;

    // Puts the user's selection back at once, as when the lent text is taken: the paste it was
    // lent for is not made. Nothing when no text is lent.
    virtual void endLending() = 0;

    static constexpr double holdTime = 2.0;
};

} // namespace vellomira
