#pragma once

#include "Host/Linux/CurlWebFetcher.h"

namespace vellomira {

class AudioSystem;
class Scheduler;
class SoundPlayer;
class WebFetcher;

// The program's modules (see HostModule), each with the one function it exports.
inline constexpr char webFetcherModule[] = "curl-web-fetcher";
inline constexpr char webFetcherFactory[] = "vellomira_make_web_fetcher";
inline constexpr char audioSystemModule[] = "pulse-audio-system";
inline constexpr char audioSystemFactory[] = "vellomira_make_audio_system";
inline constexpr char soundPlayerModule[] = "canberra-sound-player";
inline constexpr char soundPlayerFactory[] = "vellomira_make_sound_player";

} // namespace vellomira

#define VELLOMIRA_MODULE_EXPORT __attribute__((visibility("default")))

// Each returns a new host that the caller owns; declared here so that a module's definition and
// the program's call agree on the type.
extern "C" {
VELLOMIRA_MODULE_EXPORT vellomira::WebFetcher*
vellomira_make_web_fetcher(const vellomira::CurlWebFetcher::Policy& policy);
// `keptAt`: the file of the program's private folder where the sound server's guard keeps what it
// would undo (PulseAudioSystem); empty: none.
VELLOMIRA_MODULE_EXPORT vellomira::AudioSystem*
vellomira_make_audio_system(vellomira::Scheduler& scheduler, const QString& keptAt);
VELLOMIRA_MODULE_EXPORT vellomira::SoundPlayer* vellomira_make_sound_player();
}
