#include "Host/Linux/HostModuleFactories.h"
#include "Host/Linux/PulseAudioSystem.h"

#include <QFileInfo>
#include <dlfcn.h>

vellomira::AudioSystem* vellomira_make_audio_system(vellomira::Scheduler& scheduler,
                                                    const QString& keptAt) {
    // The guard program is installed beside this module.
    Dl_info module{};
    QString guard;
    if (dladdr(reinterpret_cast<void*>(&vellomira_make_audio_system), &module) != 0 &&
        module.dli_fname != nullptr) {
        guard = QFileInfo(QString::fromLocal8Bit(module.dli_fname)).absolutePath() +
                QStringLiteral("/vellomira-sound-guard");
    }
    return new vellomira::PulseAudioSystem(scheduler, 2.0, guard, keptAt);
}
