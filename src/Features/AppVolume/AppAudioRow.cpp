#include "Features/AppVolume/AppAudioRow.h"

#include "Features/AppVolume/DisplayOrder.h"
#include "Features/ClipboardHistory/KnownApplications.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace vellomira {

bool AppAudioRow::isCallApp() const {
    // The same calling programs under every name an application can have here: the Mac's
    // bundle identifiers, and on Linux the desktop-entry id, the Flatpak id a sound stream
    // reports, the binary a stream reports when it names a desktop entry, and the window's
    // WM_CLASS. FaceTime has no Linux version; WhatsApp only unofficial ones.
    static const KnownApplications calls(
        {
            QStringLiteral("com.apple.FaceTime"),
            QStringLiteral("us.zoom.xos"),
            QStringLiteral("net.whatsapp.WhatsApp"),
            QStringLiteral("com.hnc.Discord"),
            QStringLiteral("com.tinyspeck.slackmacgap"),
        },
        {
            // Zoom: its package's desktop entry, binary and window class, and its Flatpak.
            QStringLiteral("zoom"),
            QStringLiteral("us.zoom.Zoom"),
            // Discord.
            QStringLiteral("discord"),
            QStringLiteral("com.discordapp.Discord"),
            // Slack.
            QStringLiteral("slack"),
            QStringLiteral("com.slack.Slack"),
            // WhatsApp's desktop clients for Linux.
            QStringLiteral("whatsapp-for-linux"),
            QStringLiteral("com.github.eneshecan.WhatsAppForLinux"),
            QStringLiteral("io.github.mimbrero.WhatsAppDesktop"),
        });
    return calls.contains(bundleID);
}

std::vector<AppAudioRow> AppAudioRow::rows(const std::vector<PlayingProcess>& processes) {
    QHash<QString, AppAudioRow> byKey;
    for (const PlayingProcess& process : processes) {
        const QString key = process.bundleID.isEmpty() ? process.name : process.bundleID;
        std::vector<std::int32_t> pids;
        std::optional<QString> bundleID;
        if (!process.bundleID.isEmpty()) {
            bundleID = process.bundleID;
        }
        if (const auto existing = byKey.constFind(key); existing != byKey.constEnd()) {
            pids = existing->pids;
            // A process known only by a name that equals this row's bundle identifier joins the
            // row without taking the identifier away: a row without one is never saved, so its
            // stored level would be lost.
            if (!bundleID) {
                bundleID = existing->bundleID;
            }
        }
        pids.push_back(process.pid);
        std::sort(pids.begin(), pids.end());
        byKey.insert(key, AppAudioRow{
                              .id = key,
                              .name = process.name,
                              .bundleID = std::move(bundleID),
                              .pids = std::move(pids),
                          });
    }
    std::vector<AppAudioRow> result(byKey.cbegin(), byKey.cend());
    sortForDisplay(result);
    return result;
}

void AppAudioRow::sortForDisplay(std::vector<AppAudioRow>& rows) {
    DisplayOrder::sortByNameThenId(
        rows, [](const AppAudioRow& row) -> const QString& { return row.name; },
        [](const AppAudioRow& row) -> const QString& { return row.id; });
}

} // namespace vellomira
