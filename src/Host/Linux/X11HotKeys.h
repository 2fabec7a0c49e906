#pragma once

#include "Host/HotKeys.h"

#include <map>
#include <memory>
#include <set>
#include <vector>
#include <xcb/xcb.h>

namespace vellomira {

class X11Connection;

// Hot keys as passive key grabs on the root window. Each combination is grabbed once for every
// state of the lock keys (Caps Lock, Num Lock, Scroll Lock), so it works whatever they are; a
// combination another client grabbed already is reported occupied and nothing is left grabbed.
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
        quint16 modifiers = 0;
        std::function<void()> onPressed;
        std::function<void()> onReleased;
        bool isDown = false;
    };

    void readModifierMap();
    std::vector<quint16> lockVariants() const;
    void ungrab(quint8 keyCode, quint16 modifiers, const std::vector<quint16>& variants);
    void grabAgain(const Grab& grab, const std::vector<quint16>& variants);
    void roundTrip();
    void handle(const xcb_generic_event_t& event);

    std::shared_ptr<X11Connection> connection_;
    int listener_ = 0;
    std::map<Handle, Grab> grabs_;
    Handle next_ = 1;
    bool suspended_ = false;
    // X11 modifier bits of Alt, Super and the lock keys on this display (0 when absent).
    quint16 altMask_ = 0;
    quint16 superMask_ = 0;
    quint16 numLockMask_ = 0;
    quint16 scrollLockMask_ = 0;
};

} // namespace vellomira
