#pragma once

namespace vellomira {

// The panel's search field as the panel model drives it: the model moves the keyboard into it
// and takes it away, and never reads its text (the view binds that to the model's query).
class PanelSearchField {
public:
    virtual ~PanelSearchField() = default;

    // Whether it sits in a window; a field outside any window cannot take the keyboard.
    virtual bool isInWindow() const = 0;
    // Gives it the keyboard: with `selectAll` its whole text is selected, otherwise the caret
    // goes after its last character with nothing selected.
    virtual void focus(bool selectAll) = 0;
    // Its window takes the keyboard away from every field, so the panel's keys act on the grid.
    virtual void resignFocus() = 0;
};

} // namespace vellomira
