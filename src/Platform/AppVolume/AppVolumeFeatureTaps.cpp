#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/AppVolumeFailure.h"
#include "Features/AppVolume/AppVolumePlan.h"
#include "Host/AudioSystem.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <algorithm>

// Tap reconciliation: which applications have a tap, at which gain and equaliser, to which
// devices, and what happens when a tap is made, fails, arrives late or hears nothing.

namespace vellomira {

namespace {

// A tap made while another that runs the sound through itself still plays starts silent and
// ramps up (the older one falls silent before the streams move onto it: the ramp mostly runs
// its course on the silence the new tap hears before they come); one that takes the streams from
// their own controls starts at the level they had, as the streams leave the device when it
// takes them; a first tap starts at unity and ramps down to the level.
constexpr float replacementGain = 0.0f;
constexpr float firstGain = 1.0f;
// A tap whose level went back to neutral plays on at unity this long before it goes, so a
// slider moved away from 100 % again keeps it.
constexpr double releaseDelay = 0.5;
// An application that plays nothing keeps its tap whole this long (between process
// readings); then the tap rests, holding the level where that costs nothing.
constexpr double quietLimit = 30.0;
// How long a new tap may hear nothing before its silence is looked at.
constexpr double silenceCheckDelay = 2.0;
constexpr double messageDuration = 4.0;

} // namespace

std::vector<AppAudioRow> AppVolumeFeature::tapTargets() const {
    // Paused streams too: a player resumed under no tap plays at its own volume until the next
    // reading finds it. And the applications the panel lists that play nothing now (a player
    // stopped, a notifier between sounds): a level set on one is in what the server gives its
    // next stream, which would otherwise start at the level before for as long as it takes
    // the next reading to find it.
    std::vector<AppAudioRow> rows = heldRows_;
    for (AppAudioRow listed : listRows_) {
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const AppAudioRow& row) { return row.id == listed.id; })) {
            continue;
        }
        // A process that ended may have left its number to another application, which plays
        // from it now.
        std::erase_if(listed.pids, [&](qint32 pid) {
            return std::any_of(heldRows_.begin(), heldRows_.end(), [&](const AppAudioRow& row) {
                return std::find(row.pids.begin(), row.pids.end(), pid) != row.pids.end();
            });
        });
        if (!listed.pids.empty()) {
            rows.push_back(std::move(listed));
        }
    }
    std::vector<AppAudioRow> targets = AppVolumePlan::targets(rows, levels_);
    const AppVolumePermission::State& state = permission_.state();
    if (state.kind() == AppVolumePermission::State::Kind::explaining) {
        std::erase_if(targets, [&](const AppAudioRow& row) { return row.id == state.appID(); });
    } else if (state.kind() == AppVolumePermission::State::Kind::denied) {
        // No tap may exist while the permission is missing.
        targets.clear();
    }
    return targets;
}

void AppVolumeFeature::reconcile() {
    if (!isRunning_) {
        return;
    }
    const std::vector<AppAudioRow> targets = tapTargets();
    QSet<QString> targetIDs;
    for (const AppAudioRow& row : targets) {
        targetIDs.insert(row.id);
    }
    for (auto it = failedRebuilds_.begin(); it != failedRebuilds_.end();) {
        it = targetIDs.contains(it.key()) ? std::next(it) : failedRebuilds_.erase(it);
    }
    // Over the ids: a release may drop its tap at once.
    std::vector<QString> untargeted;
    for (const auto& [id, tap] : taps_) {
        if (!targetIDs.contains(id)) {
            untargeted.push_back(id);
        }
    }
    for (const QString& id : untargeted) {
        release(id);
    }

    const bool routes = std::any_of(targets.begin(), targets.end(), [&](const AppAudioRow& row) {
        return !levels_.level(row.id).outputs().isEmpty();
    });
    std::vector<OutputDevice> devices;
    if (routes) {
        devices = stopWatchingOutputs_ ? knownDevices_ : environment_.outputs.read();
    }

    for (const AppAudioRow& row : targets) {
        const AppVolumeLevel level = levels_.level(row.id);
        const float gain = level.gain();
        const QStringList outputs =
            AppVolumePlan::outputs(level, devices, chosenOutputs_.value(row.id));
        const auto running = taps_.find(row.id);
        if (running != taps_.end()) {
            ActiveTap& tap = running->second;
            releases_.erase(row.id);
            const auto among = [&](const std::vector<AppAudioRow>& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const AppAudioRow& r) { return r.id == row.id; });
            };
            if (among(rows_)) {
                tap.quietSince.reset();
                tap.handle->setResting(false);
            } else if (among(heldRows_)) {
                quiet(row.id, tap, true);
            } else if (!tap.quietSince) {
                // Listed, without streams: the tap waits for the next ones as it is.
                tap.quietSince = now_;
            }
            // Applied before any rebuild is decided, so a change is heard within one cycle
            // even while a replacement is being made.
            tap.handle->setGain(gain);
            tap.handle->setBands(level.bands());
            if (tap.pids == row.pids && tap.outputs == outputs && tap.epoch == epochOf(outputs)) {
                continue;
            }
        }
        if (creating_.contains(row.id)) {
            // That creation finishes first and reconciles again.
            continue;
        }
        const float startGain = running == taps_.end()                   ? firstGain
                                : running->second.handle->rendersSound() ? replacementGain
                                                                         : gain;
        createTap(row, startGain, outputs);
    }
}

void AppVolumeFeature::createTap(const AppAudioRow& row, float gain, const QStringList& outputs) {
    const int number = ++creationCounter_;
    creating_.insert(row.id, number);
    const int epoch = epochOf(outputs);
    const std::weak_ptr<int> alive = alive_;
    environment_.startTap(row.pids, gain, outputs, levels_.level(row.id),
                          [this, alive, row, number, epoch, outputs](const AppTapResult& result) {
                              if (alive.lock()) {
                                  finishCreation(row, number, epoch, outputs, result);
                                  releaseEarlierRunOnceApplied();
                              } else if (const auto* handle =
                                             std::get_if<std::shared_ptr<AppTapHandle>>(&result)) {
                                  // Nobody is left to stop it later.
                                  (*handle)->stop();
                              }
                          });
}

void AppVolumeFeature::finishCreation(const AppAudioRow& row, int number, int epoch,
                                      const QStringList& outputs, const AppTapResult& result) {
    const auto* handle = std::get_if<std::shared_ptr<AppTapHandle>>(&result);
    const auto current = creating_.constFind(row.id);
    if (current == creating_.cend() || *current != number) {
        // Stale: a newer creation started, or the feature stopped.
        if (handle != nullptr) {
            (*handle)->stop();
        }
        return;
    }
    creating_.erase(current);

    if (handle == nullptr) {
        if (std::get<AppTapError>(result) == AppTapError::permissionDenied) {
            AppVolumePermission denied = permission_;
            denied.deny();
            setPermission(denied);
            reconcile();
            return;
        }
        if (!environment_.hosts.audio->isConnected()) {
            // The server went away under the creation: the level is not at fault, and is kept
            // for the server's return, when every tap is made again.
            return;
        }
        if (streamless(row.pids)) {
            // The sound ended before its tap was made (a sound played by a process of its own,
            // a short one on a busy machine): the level is not at fault, a tap the application
            // has goes on holding it, and its next sound is tapped again.
            return;
        }
        const QString message = AppVolumeFailure::message(row.name);
        if (taps_.contains(row.id)) {
            // A rebuild failed: the old tap goes, and the next failure will tell.
            drop(row.id);
            failedRebuilds_.insert(row.id, false);
        } else if (const auto memory = failedRebuilds_.constFind(row.id);
                   memory != failedRebuilds_.cend()) {
            if (!*memory) {
                failedRebuilds_.insert(row.id, true);
                show(message);
            }
        } else {
            // The first creation failed: the level cannot act, so it is given up.
            resetLevel(row.id);
            levelsApplied();
            show(message);
        }
        return;
    }

    const std::shared_ptr<AppTapHandle>& tap = *handle;
    const std::vector<AppAudioRow> targets = tapTargets();
    const bool stillTarget = std::any_of(targets.begin(), targets.end(),
                                         [&](const AppAudioRow& t) { return t.id == row.id; });
    if (!isRunning_ || !stillTarget) {
        tap->stop();
        return;
    }
    releases_.erase(row.id);
    if (const auto old = taps_.find(row.id); old != taps_.end()) {
        const std::shared_ptr<AppTapHandle> replaced = old->second.handle;
        taps_.erase(old);
        replaced->stop();
    }
    failedRebuilds_.remove(row.id);
    // The epoch and outputs of the creation, not the current ones: a change meanwhile makes
    // the reconcile below rebuild it again.
    taps_.insert_or_assign(row.id, ActiveTap{tap, row.pids, outputs, epoch, std::nullopt});
    watchSilence(tap, row.id);
    reconcile();
}

void AppVolumeFeature::releaseEarlierRunOnceApplied() {
    // The first reading, made as the mixer starts, started the taps of every level that holds.
    if (!holdsEarlierRun_ || (isRunning_ && !creating_.isEmpty())) {
        return;
    }
    holdsEarlierRun_ = false;
    if (environment_.releaseEarlierRun) {
        environment_.releaseEarlierRun();
    }
}

void AppVolumeFeature::release(const QString& appID) {
    const auto found = taps_.find(appID);
    if (found == taps_.end()) {
        return;
    }
    ActiveTap& tap = found->second;
    const AppVolumeLevel level = levels_.level(appID);
    const AppVolumePermission::State& state = permission_.state();
    if (level.isNeutral()) {
        tap.handle->setGain(1.0f);
        tap.handle->setBands(AppVolumeEqualizer::flat());
        if (releases_.contains(appID)) {
            return;
        }
        const std::weak_ptr<int> alive = alive_;
        releases_.emplace(appID, ScopedTimer(scheduler(), scheduler().schedule(
                                                              releaseDelay, [this, alive, appID] {
                                                                  if (alive.lock()) {
                                                                      drop(appID);
                                                                  }
                                                              })));
        return;
    }
    if (state.kind() == AppVolumePermission::State::Kind::denied ||
        (state.kind() == AppVolumePermission::State::Kind::explaining && state.appID() == appID)) {
        drop(appID);
        return;
    }
    // The application closed its streams but keeps its level: the tap waits for its next
    // ones.
    tap.handle->setGain(level.gain());
    tap.handle->setBands(level.bands());
    quiet(appID, tap, false);
}

void AppVolumeFeature::quiet(const QString& appID, ActiveTap& tap, bool hasStreams) {
    const Date since = tap.quietSince.value_or(now_);
    tap.quietSince = since;
    if (!hasStreams) {
        // Without streams there is nothing a resting tap could hold: the tap stays as it is, to
        // take the application's next stream as it opens (the server idles a tap that has
        // nothing to play), and what the server saves for the application's next streams stays
        // at the level. Many applications play each sound from a process of its own (paplay,
        // canberra-gtk-play, a script's pacat), all ended between two sounds: let go then, the
        // next sound would start at the application's own volume. Only a process number that
        // another application now plays from ends it: the number went to another program.
        const bool reused = std::any_of(heldRows_.begin(), heldRows_.end(), [&](const auto& row) {
            return row.id != appID && std::any_of(row.pids.begin(), row.pids.end(), [&](qint32 p) {
                       return std::find(tap.pids.begin(), tap.pids.end(), p) != tap.pids.end();
                   });
        });
        if (reused) {
            drop(appID);
        }
        return;
    }
    // The level holds for as long as the application may play again: dropped, the tap would
    // give its streams and what the server saves for its next ones their own volume, and
    // the first moments of its next sound would be heard at that volume.
    if (now_.secondsSince(since) >= quietLimit) {
        tap.handle->setResting(true);
    }
}

bool AppVolumeFeature::streamless(const std::vector<qint32>& pids) const {
    const std::vector<AudioSystem::Process> now = environment_.hosts.audio->processes();
    return std::none_of(now.begin(), now.end(), [&](const AudioSystem::Process& process) {
        return std::find(pids.begin(), pids.end(), process.pid) != pids.end();
    });
}

void AppVolumeFeature::drop(const QString& appID) {
    releases_.erase(appID);
    if (const auto found = taps_.find(appID); found != taps_.end()) {
        const std::shared_ptr<AppTapHandle> handle = found->second.handle;
        taps_.erase(found);
        handle->stop();
    }
}

void AppVolumeFeature::movedElsewhere(qint32 pid, const QString& uid) {
    // Only a tap's processes are told of; one let go meanwhile is no longer the mixer's.
    const auto tapped = std::find_if(taps_.begin(), taps_.end(), [pid](const auto& tap) {
        const std::vector<qint32>& pids = tap.second.pids;
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    });
    if (tapped == taps_.end() || uid.isEmpty()) {
        return;
    }
    const QString appID = tapped->first;
    if (levels_.level(appID).outputs() == QStringList{uid}) {
        return;
    }
    // The device someone moved the application to, in a volume control or with pactl, is their
    // choice of output for it: taken as the panel's output menu takes one, saved and shown, and
    // the level goes on acting there.
    setOutputs({uid}, appID);
}

void AppVolumeFeature::watchSilence(const std::shared_ptr<AppTapHandle>& handle,
                                    const QString& appID) {
    const std::weak_ptr<int> alive = alive_;
    const std::weak_ptr<AppTapHandle> watched = handle;
    // Never cancelled: a tap replaced or dropped within the delay is simply not judged.
    scheduler().schedule(silenceCheckDelay, [this, alive, watched, appID] {
        if (!alive.lock()) {
            return;
        }
        const auto tap = watched.lock();
        const auto current = taps_.find(appID);
        if (!tap || current == taps_.end() || current->second.handle != tap) {
            return;
        }
        const bool heard = tap->heardAudio();
        const bool playing = std::any_of(rows_.begin(), rows_.end(),
                                         [&](const AppAudioRow& row) { return row.id == appID; });
        AppVolumePermission checked = permission_;
        const bool silentWhilePlaying = checked.tapChecked(heard, playing);
        // Silence alone proves nothing: a paused player keeps a silent stream open. Only the
        // server's word that it refuses to record turns the state to denied.
        if (silentWhilePlaying && tap->isCaptureRefused()) {
            checked.deny();
            setPermission(checked);
            reconcile();
            return;
        }
        setPermission(checked);
    });
}

void AppVolumeFeature::show(const QString& text) {
    setFooterMessage(text);
    const std::weak_ptr<int> alive = alive_;
    messageTask_ = ScopedTimer(scheduler(), scheduler().schedule(messageDuration, [this, alive] {
        if (alive.lock()) {
            setFooterMessage(std::nullopt);
        }
    }));
}

QSet<QString> AppVolumeFeature::routedDevices() const {
    QSet<QString> uids;
    for (const auto& [id, tap] : taps_) {
        for (const QString& uid : tap.outputs) {
            uids.insert(uid);
        }
    }
    return uids;
}

} // namespace vellomira
