#pragma once

#include "Host/Linux/HostModule.h"
#include "Host/Linux/LazyHost.h"
#include "Host/SoundPlayer.h"

namespace vellomira {

// The sound player the program uses: libcanberra and its chain are loaded with its module when
// the first sound plays. Without the module no sound is heard.
class LazySoundPlayer final : public SoundPlayer {
public:
    explicit LazySoundPlayer(LazyHost<SoundPlayer>::Make make);
    // The player of the program's module.
    explicit LazySoundPlayer(std::vector<QString> directories = HostModule::standardDirectories());

    void play(const QString& name) override;

private:
    LazyHost<SoundPlayer> host_;
};

} // namespace vellomira
