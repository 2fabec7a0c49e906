// Feeds arbitrary text to the mixer's URL parser and checks what it accepts against the
// grammar's bounds.
#include "Features/AppVolume/AppVolumeURL.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

namespace {

using vellomira::AppVolumeURLCommand;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isAppID(const QString& app) {
    if (app.isEmpty() || app.size() > 255) {
        return false;
    }
    for (const QChar c : app) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') &&
            c != QLatin1Char('-') && c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = vellomira::AppVolumeURL::parse(text);
    if (!parsed) {
        return 0;
    }
    std::visit(
        [](const auto& command) {
            using Command = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Volume>) {
                require(isAppID(command.app) && command.percent >= 0 && command.percent <= 100);
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Boost>) {
                require(isAppID(command.app) && command.factor >= 1 && command.factor <= 4);
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Mute>) {
                require(isAppID(command.app));
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Output>) {
                require(isAppID(command.app));
                for (const QString& device : command.devices) {
                    require(!device.isEmpty());
                }
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::DefaultOutput>) {
                require(!command.device.isEmpty());
            }
        },
        parsed->command);
    // Whatever parses is a URL of the scheme.
    require(text.startsWith(QLatin1String("vellomira://"), Qt::CaseInsensitive));
    return 0;
}
