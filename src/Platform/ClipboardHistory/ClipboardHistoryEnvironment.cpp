#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"

#include "Host/AppDirectories.h"
#include "Host/Applications.h"
#include "Host/Clock.h"
#include "Host/SoundPlayer.h"
#include "Host/SystemEnvironment.h"
#include "Platform/ClipboardHistory/KeychainKeyProvider.h"

namespace vellomira {

const QString ClipboardHistoryEnvironment::fallbackIdentifier =
    QStringLiteral("app.vellomira.local");

ClipboardHistoryEnvironment ClipboardHistoryEnvironment::live(const ClipboardHistoryHosts& hosts) {
    const QString identifier = hosts.bundleIdentifier && !hosts.bundleIdentifier->isEmpty()
                                   ? *hosts.bundleIdentifier
                                   : fallbackIdentifier;
    ClipboardHistoryEnvironment environment;
    environment.pasteboard = hosts.pasteboard;
    environment.rootDirectory =
        hosts.directories->programDirectory(identifier) + QStringLiteral("/ClipboardHistory");
    environment.temporaryDirectory = hosts.directories->temporaryDirectory();
    environment.sourceIdentifier = identifier;
    environment.keyProvider = std::make_shared<KeychainKeyProvider>(hosts.secrets, identifier);

    const std::shared_ptr<Applications> applications = hosts.applications;
    environment.frontmostApp = [applications]() -> std::optional<SourceApp> {
        const std::optional<Applications::Application> front = applications->frontmost();
        if (!front) {
            return std::nullopt;
        }
        return SourceApp{front->identifier, front->name, front->processID};
    };
    const std::shared_ptr<SystemEnvironment> system = hosts.system;
    environment.isAccessibilityTrusted = [system] { return system->isAccessibilityTrusted(); };
    environment.windowTitle = [applications](qint32 processID) {
        return applications->focusedWindowTitle(processID);
    };
    const std::shared_ptr<SoundPlayer> sound = hosts.sound;
    environment.playSound = [sound] { sound->play(QStringLiteral("Tink")); };
    const std::shared_ptr<Clock> clock = hosts.clock;
    environment.now = [clock] { return clock->now(); };
    environment.pollInterval = 0.5;

    environment.hosts = hosts;
    return environment;
}

} // namespace vellomira
