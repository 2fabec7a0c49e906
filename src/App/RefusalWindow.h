#pragma once

#include <QString>
#include <memory>

class QMessageBox;

namespace vellomira {

// Why a start was refused, in a window as well as on standard error: a start from the desktop's
// menu, the autostart entry or a link has no terminal, and would otherwise end without a word.
// The window lives in a module of its own (see HostModule), so that the executable maps Qt's
// graphical side only when a start is refused, never on its way to the program or a hand-over.
namespace RefusalWindow {

inline constexpr char module[] = "refusal-window";
inline constexpr char entry[] = "vellomira_show_refusal";

// The window: the program's name as its title, `message` as its text, word for word (a path in
// it is never read as markup) and selectable, so that a path or a command in it can be copied.
std::unique_ptr<QMessageBox> make(const QString& message);

} // namespace RefusalWindow

} // namespace vellomira

// The module's entry: shows `message` (UTF-8) in the window until the user closes it, in an
// application of its own made from the start's arguments; returns once it is closed.
extern "C" int vellomira_show_refusal(int argc, char** argv, const char* message);
