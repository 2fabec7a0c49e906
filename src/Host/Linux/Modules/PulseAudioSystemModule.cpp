#include "Host/Linux/HostModuleFactories.h"
#include "Host/Linux/PulseAudioSystem.h"

vellomira::AudioSystem* vellomira_make_audio_system(vellomira::Scheduler& scheduler) {
    return new vellomira::PulseAudioSystem(scheduler);
}
