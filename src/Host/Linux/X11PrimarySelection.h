#pragma once

#include "Host/PrimarySelection.h"

#include <QByteArray>
#include <memory>
#include <optional>

namespace vellomira {

class Scheduler;
class X11Connection;

// The PRIMARY selection, owned through a window of its own on the main connection and served
// as text (UTF8_STRING, STRING, TEXT, text/plain), a concealed text with the clipboard's
// concealed markers too (PasteboardTypes). The user's selection is read as UTF8_STRING, and
// its password-manager hint, before the lent text replaces it, for at most `readTimeLimit`
// seconds; a selection larger than a single transfer (INCR), or whose owner does not say in
// time whether it is secret, is not put back. Whose read is the paste's is told by the process
// of the window that asks (X11Connection::windowProcess). Putting it back makes this
// program its owner, serving the same text: the program that held it lost it when the lent
// text came, as X11 selections go.
class X11PrimarySelection final : public PrimarySelection {
public:
    static constexpr double readTimeLimit = 0.5;

    // Seconds: how long the user's selection is read for, and how long a lent text nobody takes
    // is held.
    struct Limits {
        double read = readTimeLimit;
        double hold = holdTime;
    };

    X11PrimarySelection(std::shared_ptr<X11Connection> connection,
                        std::shared_ptr<Scheduler> scheduler);
    X11PrimarySelection(std::shared_ptr<X11Connection> connection,
                        std::shared_ptr<Scheduler> scheduler, Limits limits);
    ~X11PrimarySelection() override;
    X11PrimarySelection(const X11PrimarySelection&) = delete;
    X11PrimarySelection& operator=(const X11PrimarySelection&) = delete;

    void lend(const QString& text, bool concealed, qint32 reader,
              std::function<void(bool ready)> ready) override;
    void endLending() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vellomira
