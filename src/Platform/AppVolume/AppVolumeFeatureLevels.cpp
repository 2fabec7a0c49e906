#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/AppVolume/StringDictionary.h"

#include <algorithm>

// Levels, user presets, ignored applications and the audio-capture explanation: the one funnel
// every level edit passes through, and what each writes to the preferences.

namespace vellomira {

namespace {

bool isExplaining(const AppVolumePermission& permission) {
    return permission.state().kind() == AppVolumePermission::State::Kind::explaining;
}

// The sum of a percent and a step, which a caller may make as large as it likes, clamped
// without overflowing on the way.
int clampedPercent(qint64 percent) {
    return static_cast<int>(std::clamp<qint64>(percent, 0, 100));
}

} // namespace

AppVolumeLevel AppVolumeFeature::level(const QString& appID) const {
    return levels_.level(appID);
}

void AppVolumeFeature::setPercent(int percent, const QString& appID) {
    change(appID, std::nullopt, [percent](AppVolumeLevel& level) { level.setPercent(percent); });
}

void AppVolumeFeature::adjust(int delta, const QString& appID) {
    const int current = level(appID).percent();
    change(appID, std::nullopt, [current, delta](AppVolumeLevel& level) {
        level.setPercent(clampedPercent(qint64(current) + delta));
    });
}

void AppVolumeFeature::setBoost(int boost, const QString& appID) {
    change(appID, std::nullopt, [boost](AppVolumeLevel& level) { level.setBoost(boost); });
}

void AppVolumeFeature::toggleMute(const QString& appID) {
    change(appID, std::nullopt, [](AppVolumeLevel& level) { level.toggleMute(); });
}

void AppVolumeFeature::setOutputs(const QStringList& uids, const QString& appID) {
    if (isExplaining(permission_)) {
        return;
    }
    chosenOutputs_.insert(appID, uids);
    // Put on a device the level does not name, it stays there until moved to the default
    // output; one the level put elsewhere goes back as its tap ends.
    const bool putElsewhere =
        levels_.level(appID).outputs().isEmpty() && !playedOutputs(appID).isEmpty();
    change(appID, std::nullopt, [&uids](AppVolumeLevel& level) { level.setOutputs(uids); });
    if (uids.isEmpty() && putElsewhere) {
        followDefaultOutput(appID);
    }
}

void AppVolumeFeature::toggleOutput(const QString& uid, const QString& appID) {
    if (isExplaining(permission_)) {
        return;
    }
    // What the menu shows is toggled: the level's devices, else the one the application was put
    // on elsewhere. Outputs chosen before this run, or elsewhere, keep the level's order, ahead
    // of one added now.
    const QStringList outputs = playedOutputs(appID);
    QStringList chosen = chosenOutputs_.value(appID);
    chosen.removeIf([&](const QString& output) { return !outputs.contains(output); });
    for (const QString& output : outputs) {
        if (!chosen.contains(output)) {
            chosen.append(output);
        }
    }
    if (outputs.contains(uid)) {
        chosen.removeAll(uid);
    } else {
        chosen.append(uid);
    }
    setOutputs(chosen, appID);
}

QStringList AppVolumeFeature::playedOutputs(const QString& appID) const {
    const QStringList own = levels_.level(appID).outputs();
    if (!own.isEmpty()) {
        return own;
    }
    const QString played = playedDevices_.value(appID);
    const auto device =
        std::find_if(outputDevices_.begin(), outputDevices_.end(),
                     [&](const OutputDevice& output) { return output.uid == played; });
    if (played.isEmpty() || device == outputDevices_.end() || device->isDefault) {
        return {};
    }
    return {played};
}

void AppVolumeFeature::followDefaultOutput(const QString& appID) {
    // The server may keep the application on a device it was put on before the mixer held it,
    // and give its next streams that device too: only a move to the default output lets go of
    // that. Paused processes and silent ones the panel still lists are moved as well.
    std::vector<qint32> pids;
    for (const std::vector<AppAudioRow>* rows : {&heldRows_, &listRows_}) {
        for (const AppAudioRow& row : *rows) {
            if (row.id == appID) {
                pids.insert(pids.end(), row.pids.begin(), row.pids.end());
            }
        }
    }
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    if (!pids.empty()) {
        environment_.hosts.audio->followDefaultOutput(pids);
    }
}

void AppVolumeFeature::setBands(const QList<int>& bands, const QString& appID) {
    change(appID, std::nullopt, [&bands](AppVolumeLevel& level) { level.setBands(bands); });
}

void AppVolumeFeature::setBand(int index, int gain, const QString& appID) {
    change(appID, std::nullopt,
           [index, gain](AppVolumeLevel& level) { level.setBand(index, gain); });
}

void AppVolumeFeature::change(const QString& appID, const std::optional<QString>& bundleID,
                              const std::function<void(AppVolumeLevel&)>& edit) {
    // While the explanation shows, every edit waits for the user's answer: none is kept.
    if (isExplaining(permission_)) {
        return;
    }
    levels_.update(appID, bundleID ? bundleID : this->bundleID(appID), edit);
    Q_EMIT levelsChanged();
    if (!levels_.level(appID).isNeutral()) {
        AppVolumePermission changed = permission_;
        changed.levelChanged(appID);
        setPermission(changed);
    }
    levelsApplied();
}

void AppVolumeFeature::levelsApplied() {
    reconcile();
    persist();
    updateMonitoring();
}

void AppVolumeFeature::resetLevel(const QString& appID) {
    levels_.update(appID, bundleID(appID),
                   [](AppVolumeLevel& level) { level = AppVolumeLevel::normal(); });
    Q_EMIT levelsChanged();
}

std::optional<QString> AppVolumeFeature::bundleID(const QString& appID) const {
    const auto listed = std::find_if(listRows_.begin(), listRows_.end(),
                                     [&](const AppAudioRow& row) { return row.id == appID; });
    if (listed != listRows_.end()) {
        return listed->bundleID;
    }
    if (lastTarget_ && lastTarget_->id == appID) {
        return lastTarget_->bundleID;
    }
    return std::nullopt;
}

void AppVolumeFeature::persist() {
    // The level that started the explanation stays in memory until the user answers.
    if (isExplaining(permission_)) {
        return;
    }
    writeDocument(QStringLiteral("levels"), levels_.encoded());
}

void AppVolumeFeature::saveIgnored() {
    writeString(QStringLiteral("ignored"), StringDictionary::encode(ignoredApps_));
}

bool AppVolumeFeature::editUserPresets(const std::function<bool(UserEqualizerPresets&)>& edit) {
    const bool result = edit(userPresets_);
    Q_EMIT userPresetsChanged();
    writeDocument(QStringLiteral("eqPresets"), userPresets_.encoded());
    return result;
}

bool AppVolumeFeature::saveUserPreset(const QString& name, const QList<int>& bands) {
    return editUserPresets(
        [&](UserEqualizerPresets& presets) { return presets.save(name, bands); });
}

bool AppVolumeFeature::renameUserPreset(const QString& name, const QString& newName) {
    return editUserPresets(
        [&](UserEqualizerPresets& presets) { return presets.rename(name, newName); });
}

void AppVolumeFeature::deleteUserPreset(const QString& name) {
    editUserPresets([&](UserEqualizerPresets& presets) {
        presets.remove(name);
        return true;
    });
}

void AppVolumeFeature::ignore(const AppAudioRow& row) {
    if (!row.bundleID) {
        return;
    }
    ignoredApps_.insert(*row.bundleID, row.name);
    Q_EMIT ignoredAppsChanged();
    resetLevel(row.id);
    saveIgnored();
    refreshList();
    levelsApplied();
}

void AppVolumeFeature::unignore(const QString& bundleID) {
    if (ignoredApps_.remove(bundleID) == 0) {
        return;
    }
    Q_EMIT ignoredAppsChanged();
    saveIgnored();
    refreshList();
}

void AppVolumeFeature::acceptExplanation() {
    if (!isExplaining(permission_)) {
        return;
    }
    AppVolumePermission accepted = permission_;
    accepted.accept();
    setPermission(accepted);
    writeString(QStringLiteral("permissionExplained"), QStringLiteral("true"));
    levelsApplied();
}

void AppVolumeFeature::declineExplanation() {
    if (!isExplaining(permission_)) {
        return;
    }
    AppVolumePermission declined = permission_;
    const std::optional<QString> appID = declined.decline();
    setPermission(declined);
    if (appID) {
        resetLevel(*appID);
    }
    if (isRunning_) {
        levelsApplied();
    }
}

} // namespace vellomira
