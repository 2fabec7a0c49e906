#pragma once

#include "Host/InputEventPoster.h"

#include <QtGlobal>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class Applications;
class PostedEventLedger;
class X11Connection;

// Key events through the XTEST extension. X11 delivers synthesized keys to the focused
// window, so an event for a target process is posted only while that process owns the active
// window (a key-up that ends a key-down posted here goes out regardless). The event's modifiers
// are pressed on the keys that give them in the current keymap, wherever options moved them;
// the modifiers the user holds are let go for the event and pressed again after its key-up, so
// the event carries exactly its own. Lock keys are never touched. Mouse events go through XTEST
// too, to the window under their location: the pointer moves there first. Every posted event is
// noted in the ledger.
class X11InputEventPoster final : public InputEventPoster {
public:
    X11InputEventPoster(std::shared_ptr<X11Connection> connection,
                        std::shared_ptr<Applications> applications,
                        std::shared_ptr<PostedEventLedger> ledger);

    bool post(const InputEvent& event) override;

private:
    struct ModifierChange {
        quint8 keyCode = 0;
        bool pressed = false;
    };
    // Presses the keys that give the flags' modifiers in the current keymap and lets go of the
    // other modifier keys held; nothing (and no change) when a modifier has no key.
    std::optional<std::vector<ModifierChange>> setModifiers(std::uint64_t flags);
    void undo(const std::vector<ModifierChange>& changes);
    void fake(quint8 type, quint8 keyCode);
    bool postMouse(const InputEvent& event);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<Applications> applications_;
    std::shared_ptr<PostedEventLedger> ledger_;
    // Modifier changes made for a key-down, undone by its key-up.
    std::map<quint8, std::vector<ModifierChange>> pending_;
    // Buttons this poster pressed and has not released yet.
    std::vector<quint8> pressedButtons_;
};

} // namespace vellomira
