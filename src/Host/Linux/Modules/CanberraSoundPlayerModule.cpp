#include "Host/Linux/CanberraSoundPlayer.h"
#include "Host/Linux/HostModuleFactories.h"

vellomira::SoundPlayer* vellomira_make_sound_player() {
    return new vellomira::CanberraSoundPlayer();
}
