#include "Host/Linux/LazySoundPlayer.h"

#include "Host/Linux/HostModuleFactories.h"

namespace vellomira {

LazySoundPlayer::LazySoundPlayer(LazyHost<SoundPlayer>::Make make) : host_(std::move(make)) {}

LazySoundPlayer::LazySoundPlayer(std::vector<QString> directories)
    : LazySoundPlayer([directories = std::move(directories)] {
          auto* make = HostModule::function<decltype(vellomira_make_sound_player)>(
              QLatin1String(soundPlayerModule), soundPlayerFactory, directories);
          return std::unique_ptr<SoundPlayer>(make());
      }) {}

void LazySoundPlayer::play(const QString& name) {
    if (SoundPlayer* player = host_.get()) {
        player->play(name);
    }
}

} // namespace vellomira
