#pragma once

#include "Host/KeyboardLayoutService.h"

#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vellomira {

class Scheduler;
class X11Connection;

// The display's current keyboard layout through xkbcommon. The keymap is read again whenever
// the display announces a new one or a switch of layout group, so a change between two
// lookups is followed, and the observers hear of it once for all the announcements the display
// sends about one change (setxkbmap sends several).
class X11KeyboardLayout final : public KeyboardLayoutService {
public:
    // Without a connection every key types nothing and nothing changes.
    X11KeyboardLayout(std::shared_ptr<X11Connection> connection,
                      std::shared_ptr<Scheduler> scheduler);
    ~X11KeyboardLayout() override;

    std::optional<QString> character(quint16 keyCode) override;

private:
    bool load();
    void release();
    void changed();

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<Scheduler> scheduler_;
    int listener_ = 0;
    quint8 xkbEvent_ = 0;
    qint32 device_ = -1;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    bool stale_ = true;
    bool announcing_ = false;
    // Lets an announcement posted to the scheduler find out whether the layout still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
