#include "Features/AppVolume/AlertVolume.h"
#include "Features/AppVolume/AppVolumeTarget.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"

#include <algorithm>

// The volume hot keys with their repeat, the URL commands, the step and density settings and
// the alert volume.

namespace vellomira {

namespace {

int stepDelta(AppVolumeHotKeyAction action, AppVolumeStep step) {
    const int percent = AppVolumeSteps::percent(step);
    return action == AppVolumeHotKeyAction::up ? percent : -percent;
}

void applyMute(AppVolumeLevel& level, AppVolumeURLCommand::MuteState state) {
    switch (state) {
    case AppVolumeURLCommand::MuteState::on:
        if (!level.isMuted()) {
            level.toggleMute();
        }
        return;
    case AppVolumeURLCommand::MuteState::off:
        if (level.isMuted()) {
            level.toggleMute();
        }
        return;
    case AppVolumeURLCommand::MuteState::toggle:
        level.toggleMute();
        return;
    }
}

} // namespace

void AppVolumeFeature::hotKeyPressed(AppVolumeHotKeyAction action) {
    if (!isRunning_) {
        return;
    }
    stopRepeating();
    const std::optional<AppAudioRow> target = hotKeyTarget();
    if (!target) {
        return;
    }
    // So that bundleID(of:) knows the target even when the panel does not list it.
    lastTarget_ = target;
    const QString appID = target->id;
    const AppVolumeLevel before = level(appID);
    if (action == AppVolumeHotKeyAction::mute) {
        change(appID, std::nullopt, [](AppVolumeLevel& level) { level.toggleMute(); });
    } else {
        const int percent = before.percent() + stepDelta(action, step_);
        change(appID, std::nullopt,
               [percent](AppVolumeLevel& level) { level.setPercent(percent); });
    }
    if (permission_.state().kind() == AppVolumePermission::State::Kind::explaining) {
        if (onNeedsPanel) {
            onNeedsPanel();
        }
        return;
    }
    if (action == AppVolumeHotKeyAction::mute || level(appID) == before) {
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    stopRepeat_ = environment_.startRepeat(AppVolumeRepeat::initialDelay, AppVolumeRepeat::interval,
                                           [this, alive, action, appID] {
                                               if (alive.lock()) {
                                                   repeatStep(action, appID);
                                               }
                                           });
}

std::optional<AppAudioRow> AppVolumeFeature::hotKeyTarget() {
    // A reading of its own: the keys work while the panel is closed and no level exists.
    std::vector<AppAudioRow> rows =
        AppAudioRow::rows(playingOnly(environment_.readProcesses(environment_.runningApps())));
    noteStarts(rows, currentDate());
    const auto started = [this](const AppAudioRow& row) {
        const auto found = startedPlaying_.constFind(row.id);
        return found == startedPlaying_.cend() ? Date::fromSecondsSinceReferenceDate(-1e300)
                                               : *found;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const AppAudioRow& a, const AppAudioRow& b) {
        return started(a) < started(b);
    });
    QSet<QString> ignored;
    for (auto it = ignoredApps_.cbegin(); it != ignoredApps_.cend(); ++it) {
        ignored.insert(it.key());
    }
    return AppVolumeTarget::pick(rows, environment_.frontmostApp(), ignored);
}

void AppVolumeFeature::repeatStep(AppVolumeHotKeyAction action, const QString& appID) {
    const AppVolumeLevel before = level(appID);
    const int percent = before.percent() + stepDelta(action, step_);
    change(appID, std::nullopt, [percent](AppVolumeLevel& level) { level.setPercent(percent); });
    // At 0 % or 100 %, or while edits are dropped, the repeat has nothing left to do.
    if (level(appID) == before) {
        stopRepeating();
    }
}

void AppVolumeFeature::stopRepeating() {
    if (stopRepeat_) {
        const auto stop = std::move(stopRepeat_);
        stopRepeat_ = nullptr;
        stop();
    }
}

HotKeyStatus AppVolumeFeature::setHotKey(const std::optional<HotKeyCombo>& combo,
                                         AppVolumeHotKeyAction action) {
    if (combo) {
        if (const auto error = combo->validate()) {
            return HotKeyStatus::invalid(*error);
        }
    }
    const auto key = actionKeys_.find(action);
    if (key == actionKeys_.end()) {
        return HotKeyStatus::unavailable();
    }
    if (isRunning_) {
        if (!combo) {
            key->second->unregister();
            setActionStatus(action, std::nullopt);
        } else {
            const auto old = actionCombos_.find(action);
            const bool hadOld = old != actionCombos_.end();
            if (!hadOld || old->second != *combo || !key->second->isRegistered()) {
                const HotKeyStatus status = key->second->registerCombo(*combo);
                if (status != HotKeyStatus::registered()) {
                    // The binding that worked comes back; the new one is not kept.
                    setActionStatus(action,
                                    hadOld ? std::optional(key->second->registerCombo(old->second))
                                           : std::nullopt);
                    return status;
                }
                setActionStatus(action, status);
            }
        }
    }
    if (combo) {
        actionCombos_.insert_or_assign(action, *combo);
    } else {
        actionCombos_.erase(action);
    }
    Q_EMIT actionCombosChanged();
    writeString(QStringLiteral("hotKey.") + AppVolumeHotKeyActions::rawValue(action),
                combo ? std::optional(combo->rawValue()) : std::nullopt);
    const auto status = actionStatuses_.find(action);
    return status == actionStatuses_.end() ? HotKeyStatus::none() : status->second;
}

QString AppVolumeFeature::shortcutLabel() const {
    return label(combo_);
}

QString AppVolumeFeature::label(const HotKeyCombo& combo) const {
    return KeyboardLayout::label(*environment_.hosts.keyboardLayout, combo);
}

void AppVolumeFeature::handle(const AppVolumeURLCommand& command) {
    if (!isRunning_) {
        return;
    }
    const auto appChange = [this](const QString& app,
                                  const std::function<void(AppVolumeLevel&)>& edit) {
        // Commands from outside act only once the user has agreed to the explanation in the
        // panel.
        if (!permission_.hasSeenExplanation() || ignoredApps_.contains(app)) {
            return;
        }
        const auto byID = [&](const AppAudioRow& row) { return row.id == app; };
        if (const auto playing = std::find_if(rows_.begin(), rows_.end(), byID);
            playing != rows_.end()) {
            change(app, playing->bundleID, edit);
            return;
        }
        const std::vector<AppAudioRow> open = environment_.readOpenApps(environment_.runningApps());
        if (const auto running = std::find_if(open.begin(), open.end(), byID);
            running != open.end()) {
            change(app, running->bundleID, edit);
            return;
        }
        if (levels_.byID().contains(app)) {
            change(app, app, edit);
        }
    };
    const auto connected = [this](const QStringList& uids) {
        const std::vector<OutputDevice> devices = environment_.outputs.read();
        return std::all_of(uids.begin(), uids.end(), [&](const QString& uid) {
            return std::any_of(devices.begin(), devices.end(),
                               [&](const OutputDevice& device) { return device.uid == uid; });
        });
    };
    std::visit(
        [&](const auto& parsed) {
            using Command = std::decay_t<decltype(parsed)>;
            if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Volume>) {
                const int percent = std::clamp(parsed.percent, 0, 100);
                appChange(parsed.app,
                          [percent](AppVolumeLevel& level) { level.setPercent(percent); });
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Mute>) {
                const auto state = parsed.state;
                appChange(parsed.app, [state](AppVolumeLevel& level) { applyMute(level, state); });
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Boost>) {
                const int factor = parsed.factor;
                appChange(parsed.app, [factor](AppVolumeLevel& level) { level.setBoost(factor); });
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Output>) {
                // One device that is not connected drops the whole parsed.
                if (!parsed.devices.isEmpty() && !connected(parsed.devices)) {
                    return;
                }
                const QStringList devices = parsed.devices;
                appChange(parsed.app,
                          [devices](AppVolumeLevel& level) { level.setOutputs(devices); });
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::DefaultOutput>) {
                if (!connected({parsed.device})) {
                    return;
                }
                makeDefaultOutput(parsed.device);
            } else if constexpr (std::is_same_v<Command, AppVolumeURLCommand::Panel>) {
                if (onHotKey) {
                    onHotKey();
                }
            }
        },
        command.command);
}

void AppVolumeFeature::setStep(AppVolumeStep step) {
    step_ = step;
    Q_EMIT stepChanged();
    writeString(QStringLiteral("step"), QString::number(AppVolumeSteps::percent(step)));
}

void AppVolumeFeature::setDensity(AppVolumeDensity density) {
    density_ = density;
    Q_EMIT densityChanged();
    writeString(QStringLiteral("density"), AppVolumeDensities::rawValue(density));
}

void AppVolumeFeature::refreshAlertVolume() {
    const std::weak_ptr<int> alive = alive_;
    const quint64 writes = alertWrites_;
    environment_.readAlertVolume([this, alive, writes](std::optional<int> percent) {
        // A reading taken before the user's latest write would undo it on screen.
        if (!alive.lock() || writes != alertWrites_) {
            return;
        }
        setAlertVolumeValue(percent ? std::optional(AlertVolume::percent(*percent)) : std::nullopt);
    });
}

void AppVolumeFeature::setAlertVolume(int percent) {
    const int value = AlertVolume::system(percent);
    ++alertWrites_;
    environment_.writeAlertVolume(value);
    setAlertVolumeValue(value);
}

void AppVolumeFeature::setAlertVolumeValue(std::optional<int> percent) {
    alertVolume_ = percent;
    Q_EMIT alertVolumeChanged();
}

} // namespace vellomira
