#pragma once

#include "Host/HotKeys.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <xcb/xcb.h>

namespace vellomira {

class X11Connection;

// Hot keys as passive key grabs on the root window. Each combination is grabbed once for every
// state of the lock keys (Caps Lock, Num Lock, Scroll Lock), so it works whatever they are; a
// combination another client grabbed already is reported occupied and nothing is left grabbed.
// The key stays the one at the combination's position; the state bits of Alt, Super and the lock
// keys are those the current keymap gives them, and the grabs are made again whenever the keymap
// or the modifier map changes (setxkbmap with options that move modifiers, xmodmap).
class X11HotKeys final : public HotKeys {
public:
    // Without a connection every registration is unavailable.
    explicit X11HotKeys(std::shared_ptr<X11Connection> connection);
    ~X11HotKeys() override;

    Registration registerHotKey(quint16 keyCode, quint32 modifiers, std::function<void()> onPressed,
                                std::function<void()> onReleased) override;
    void unregisterHotKey(Handle handle) override;
    void setSuspended(bool suspended) override;

private:
    struct Grab {
        quint8 keyCode = 0;
        // The combination's modifiers in the stored form.
        quint32 macModifiers = 0;
        // Its X11 state bits in the current keymap; nothing, and nothing grabbed, while the
        // keymap has no key for one of them.
        std::optional<quint16> modifiers;
        std::function<void()> onPressed;
        std::function<void()> onReleased;
        bool isDown = false;
    };

    // X11 state bits of Alt, Super and the lock keys on this display (0 when absent).
    struct Masks {
        quint16 alt = 0;
        quint16 super = 0;
        quint16 numLock = 0;
        quint16 scrollLock = 0;
        bool operator==(const Masks&) const = default;
    };

    Masks readMasks() const;
    void keymapChanged();
    std::optional<quint16> x11Modifiers(quint32 macModifiers) const;
    std::vector<quint16> lockVariants() const;
    void ungrab(const Grab& grab, const std::vector<quint16>& variants);
    void ungrab(quint8 keyCode, quint16 modifiers, const std::vector<quint16>& variants);
    void grabAgain(const Grab& grab, const std::vector<quint16>& variants);
    void roundTrip();
    void handle(const xcb_generic_event_t& event);

    std::shared_ptr<X11Connection> connection_;
    int listener_ = 0;
    // The first event number of the keyboard extension; 0 without it.
    quint8 xkbEvent_ = 0;
    std::map<Handle, Grab> grabs_;
    Handle next_ = 1;
    bool suspended_ = false;
    Masks masks_;
};

} // namespace vellomira
