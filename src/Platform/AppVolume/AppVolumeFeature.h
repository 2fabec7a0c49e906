#pragma once

#include "Core/FeatureAvailability.h"
#include "Core/FeatureDescriptor.h"
#include "Core/VellomiraFeature.h"
#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Features/AppVolume/AppVolumeLevels.h"
#include "Features/AppVolume/AppVolumePermission.h"
#include "Features/AppVolume/AppVolumeRoster.h"
#include "Features/AppVolume/AppVolumeURLCommand.h"
#include "Features/AppVolume/DeviceInfo.h"
#include "Features/AppVolume/OutputDevice.h"
#include "Features/AppVolume/OutputPriority.h"
#include "Features/AppVolume/PlayingProcess.h"
#include "Features/AppVolume/UserEqualizerPresets.h"
#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Host/AudioSystem.h"
#include "Host/KeyboardLayoutService.h"
#include "Host/Launcher.h"
#include "Host/Scheduler.h"
#include "Platform/AppVolume/AppTapHandle.h"
#include "Platform/AppVolume/AppVolumeEnvironment.h"
#include "Platform/AppVolume/AudioProcessMonitor.h"
#include "Platform/AppVolume/OutputChangeMonitor.h"
#include "Platform/ClipboardHistory/GlobalHotKey.h"
#include "Platform/ClipboardHistory/HotKeyStatus.h"
#include "Support/Date.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVersionNumber>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class Preferences;

// The per-application volume mixer: one tap per adjusted application that is playing, through
// which its volume, mute, boost, equaliser and output routing act on its audio; the devices
// with their volumes, the default output kept by the user's priority list, three volume hot
// keys, the mixer's URL commands and the alert volume. It publishes everything the mixer panel
// and its settings show; each published value signals its changes. Main thread only.
class AppVolumeFeature final : public QObject, public VellomiraFeature, public FeatureAvailability {
    Q_OBJECT

public:
    // The only error of start(): the mixer cannot run on this system.
    class StartError : public std::runtime_error {
    public:
        enum class Kind { unavailable };
        explicit StartError(Kind kind)
            : std::runtime_error("the mixer is unavailable on this system"), kind_(kind) {}
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    static const QString featureID;
    // Texts of unavailableReason().
    static const QString needsNewerSystemReason;
    static const QString needsSoundServerReason;
    // Identifiers of the mixer's global hot keys: the panel's, then up, down and mute.
    static constexpr quint32 panelHotKeyID = 2;
    static constexpr quint32 firstActionHotKeyID = 3;

    // Reads the stored settings; registers, starts and taps nothing. `osVersion` is the
    // system's version as the design counts them (taps need 14.2 or later); the sound server
    // must answer too.
    AppVolumeFeature(const QVersionNumber& osVersion, HotKeyCombo combo, Preferences& preferences,
                     AppVolumeEnvironment environment, QObject* parent = nullptr);
    // The same over the live functions of `hosts`.
    AppVolumeFeature(const QVersionNumber& osVersion, HotKeyCombo combo, Preferences& preferences,
                     const AppVolumeHosts& hosts, QObject* parent = nullptr);
    ~AppVolumeFeature() override;

    // VellomiraFeature.
    FeatureDescriptor descriptor() const override;
    bool isRunning() const override { return isRunning_; }
    // Throws StartError when the mixer is unavailable. Hot keys that cannot be registered do
    // not stop it: their statuses say so.
    void start(const QUuid& runID) override;
    void stop() override;

    // FeatureAvailability.
    std::optional<QString> unavailableReason() const override;
    // Asked of the audio system on the first question, not when the mixer is made: a program
    // whose mixer is switched off never asks, and never loads the sound server's library.
    bool isAvailable() const;
    // The process monitor runs.
    bool isObserving() const { return monitor_.isRunning(); }
    // While running: the sound server answers. When it goes away the mixer lists nothing and
    // makes no tap, and tries to reach it again by itself; when it is back, the stored levels
    // act again. True while stopped.
    bool isServerConnected() const { return serverConnected_; }

    // Published state.
    const std::vector<AppAudioRow>& rows() const { return rows_; }
    const std::vector<AppAudioRow>& listRows() const { return listRows_; }
    const QSet<QString>& playingIDs() const { return playingIDs_; }
    const std::vector<OutputDevice>& outputDevices() const { return outputDevices_; }
    const std::vector<OutputDevice>& inputDevices() const { return inputDevices_; }
    const QMap<QString, QString>& hiddenDevices() const { return hiddenDevices_; }
    const QMap<QString, DeviceInfo>& deviceInfo() const { return deviceInfo_; }
    const OutputPriority& priority() const { return priority_; }
    const std::vector<OutputPriority::Row>& priorityRows() const { return priorityRows_; }
    const AppVolumeLevels& levels() const { return levels_; }
    const UserEqualizerPresets& userPresets() const { return userPresets_; }
    const QMap<QString, QString>& ignoredApps() const { return ignoredApps_; }
    const AppVolumePermission& permission() const { return permission_; }
    const std::optional<QString>& footerMessage() const { return footerMessage_; }
    const HotKeyStatus& hotKeyStatus() const { return hotKeyStatus_; }
    AppVolumeStep step() const { return step_; }
    AppVolumeDensity density() const { return density_; }
    std::optional<int> alertVolume() const { return alertVolume_; }
    const std::map<AppVolumeHotKeyAction, HotKeyCombo>& actionCombos() const {
        return actionCombos_;
    }
    const std::map<AppVolumeHotKeyAction, HotKeyStatus>& actionStatuses() const {
        return actionStatuses_;
    }
    const HotKeyCombo& combo() const { return combo_; }

    // Set by the shell: toggles the mixer panel (the panel hot key and "/panel").
    std::function<void()> onHotKey;
    // Set by the shell: shows the panel, when a volume hot key needs the explanation first.
    std::function<void()> onNeedsPanel;

    // Levels. An application is named by its row id.
    AppVolumeLevel level(const QString& appID) const;
    void setPercent(int percent, const QString& appID);
    void adjust(int delta, const QString& appID);
    void setBoost(int boost, const QString& appID);
    void toggleMute(const QString& appID);
    // No outputs: the application plays on the default output and follows it from then on,
    // however it came to play elsewhere.
    void setOutputs(const QStringList& uids, const QString& appID);
    // Toggles a device among the outputs playedOutputs() shows.
    void toggleOutput(const QString& uid, const QString& appID);
    // The outputs the application plays on, as its output menu shows them: the level's own,
    // else the device someone put it on (in a volume control, or a device the server saved for
    // it) when that is not the default output; empty: the default output.
    QStringList playedOutputs(const QString& appID) const;
    void setBands(const QList<int>& bands, const QString& appID);
    void setBand(int index, int gain, const QString& appID);

    // The user's equaliser presets.
    bool saveUserPreset(const QString& name, const QList<int>& bands);
    bool renameUserPreset(const QString& name, const QString& newName);
    void deleteUserPreset(const QString& name);

    // Ignored applications, by bundle identifier.
    void ignore(const AppAudioRow& row);
    void unignore(const QString& bundleID);

    // The answer to the audio-capture explanation.
    void acceptExplanation();
    void declineExplanation();

    // The panel opens and closes.
    void beginObserving();
    void endObserving();
    // One reading of the playing processes, taken at `now`.
    void apply(const std::vector<PlayingProcess>& processes, Date now);
    // The icon of the row's application as image file bytes; empty means the generic icon of
    // an executable. Kept while the row is listed.
    QByteArray icon(const AppAudioRow& row);
    // How many icons are kept.
    int iconCount() const { return static_cast<int>(icons_.size()); }

    // Devices.
    void makeDefaultOutput(const QString& uid);
    void makeDefaultInput(const QString& uid);
    void setOutputVolume(float volume, const QString& uid);
    void setInputVolume(float volume, const QString& uid);
    void toggleOutputMute(const QString& uid);
    void toggleInputMute(const QString& uid);
    void hideDevice(const QString& uid);
    void showDevice(const QString& uid);
    // None closes the inspector.
    void inspect(const std::optional<QString>& uid);
    void setSampleRate(double rate, const QString& uid);

    // Output priority.
    void refreshPriority();
    void movePriority(const QString& uid, int offset);

    // Hot keys, URL commands and the small settings.
    void hotKeyPressed(AppVolumeHotKeyAction action);
    HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo, AppVolumeHotKeyAction action);
    // Name the key as the current keyboard layout labels it: keyLabelsChanged() tells when
    // every label must be read again.
    QString shortcutLabel() const;
    QString label(const HotKeyCombo& combo) const;
    void handle(const AppVolumeURLCommand& command);
    void setStep(AppVolumeStep step);
    void setDensity(AppVolumeDensity density);
    // Reads the alert volume off the main thread; published when the answer comes.
    void refreshAlertVolume();
    // Published at once, written off the main thread.
    void setAlertVolume(int percent);

    // The state of the running taps, for the tests and the panel's diagnostics.
    int deviceEpoch() const { return deviceEpoch_; }
    int tapCount() const { return static_cast<int>(taps_.size()); }
    bool hasTap(const QString& appID) const { return taps_.contains(appID); }
    bool isCreatingTap(const QString& appID) const { return creating_.contains(appID); }
    bool isWatchingOutputs() const { return static_cast<bool>(stopWatchingOutputs_); }
    bool isWatchingLevels() const { return watchingLevels_; }
    const std::vector<OutputDevice>& knownDevices() const { return knownDevices_; }

Q_SIGNALS:
    void rowsChanged();
    void listRowsChanged();
    void playingIDsChanged();
    void outputDevicesChanged();
    void inputDevicesChanged();
    void hiddenDevicesChanged();
    void deviceInfoChanged();
    void priorityChanged();
    void priorityRowsChanged();
    void levelsChanged();
    void userPresetsChanged();
    void ignoredAppsChanged();
    void permissionChanged();
    void footerMessageChanged();
    void hotKeyStatusChanged();
    void stepChanged();
    void densityChanged();
    void alertVolumeChanged();
    void actionCombosChanged();
    void actionStatusesChanged();
    // The keyboard layout changed: the same hot keys may now be labelled otherwise.
    void keyLabelsChanged();
    void serverConnectedChanged();
    // An icon icon() did not find may be found now: the rows should ask again.
    void iconsChanged();
    // What playedOutputs() tells may have changed.
    void playedOutputsChanged();

private:
    // One running tap.
    struct ActiveTap {
        std::shared_ptr<AppTapHandle> handle;
        std::vector<qint32> pids;
        // The devices it was made for, in order; empty: the default output.
        QStringList outputs;
        // The epoch of those devices when its creation started.
        int epoch = 0;
        // When the application was first found playing nothing while its level was not
        // neutral.
        std::optional<Date> quietSince;
    };

    void loadSettings();
    void updateMonitoring();

    // Taps.
    void reconcile();
    void createTap(const AppAudioRow& row, float gain, const QStringList& outputs);
    void finishCreation(const AppAudioRow& row, int number, int epoch, const QStringList& outputs,
                        const AppTapResult& result);
    // The applications a tap holds a level on: those with streams, playing or paused, and those
    // the panel lists, whose level is not neutral, less those the permission excludes.
    std::vector<AppAudioRow> tapTargets() const;
    void release(const QString& appID);
    // The application of `tap` plays nothing (`hasStreams`: it holds paused streams): after the
    // quiet spell the tap rests on paused streams; without streams it waits for the next ones,
    // whatever processes are left, and goes only once another application plays from one of
    // its process numbers.
    void quiet(const QString& appID, ActiveTap& tap, bool hasStreams);
    // None of `pids` has a stream on the server now: a sound that ended before its tap was made.
    bool streamless(const std::vector<qint32>& pids) const;
    void drop(const QString& appID);
    // Once the taps of the start's levels are made (or given up), or the mixer stops: what an
    // earlier run that died left on the streams is let go, so that a level holds from the start
    // with nothing heard in between.
    void releaseEarlierRunOnceApplied();
    // Someone moved a stream of process `pid`, which a tap held, to output `uid` outside the
    // mixer.
    void movedElsewhere(qint32 pid, const QString& uid);
    void show(const QString& text);
    void watchSilence(const std::shared_ptr<AppTapHandle>& handle, const QString& appID);
    void setPermission(const AppVolumePermission& permission);
    void setFooterMessage(const std::optional<QString>& message);
    QSet<QString> routedDevices() const;

    // Levels and the documents they are saved in.
    void change(const QString& appID, const std::optional<QString>& bundleID,
                const std::function<void(AppVolumeLevel&)>& edit);
    void resetLevel(const QString& appID);
    // After levels changed: the taps follow, the levels are stored, the monitor runs or stops.
    void levelsApplied();
    std::optional<QString> bundleID(const QString& appID) const;
    void persist();
    void saveIgnored();
    bool editUserPresets(const std::function<bool(UserEqualizerPresets&)>& edit);
    // Writes a saved document; an unreadable one found at creation is first kept under
    // "<key>.unreadable", so the user can get it back.
    void writeDocument(const QString& key, const std::optional<QString>& value);
    void writeString(const QString& key, const std::optional<QString>& value);
    std::optional<QString> readString(const QString& key) const;

    // Processes.
    void noteStarts(const std::vector<AppAudioRow>& rows, Date at);
    void refreshList();
    // The icons of rows no longer listed go.
    void forgetUnlistedIcons();
    // The applications installed changed, or became known: the icons not found are asked for
    // again.
    void applicationsChanged();
    void clearRows();
    void startMonitor();
    void setRows(std::vector<AppAudioRow> rows);
    void setPlayedDevices(const std::vector<PlayingProcess>& processes);
    // The monitor's reader: the playing processes, with the running applications of the same
    // moment kept for the rest of the reading.
    std::vector<PlayingProcess> readPlaying();
    // The processes of a reading that play now.
    static std::vector<PlayingProcess> playingOnly(std::vector<PlayingProcess> processes);
    // The running applications: those of the monitor's reading under way, else asked now.
    const AppVolumeEnvironment::Running& runningApps();

    // Devices.
    void devicesChanged();
    void readDevices();
    void publishOutputs(std::vector<OutputDevice> devices);
    void publishInputs();
    void refreshOutputs();
    void volumeWritten();
    void saveHidden();
    void setOutputDevices(std::vector<OutputDevice> devices);
    void setInputDevices(std::vector<OutputDevice> devices);
    void setDeviceInfo(QMap<QString, DeviceInfo> info);
    void setPriorityRows(std::vector<OutputPriority::Row> rows);
    void updateOutputWatch();
    void outputsChanged(const OutputChangeMonitor::Concerned& concerned);
    // The application's streams go to the default output and follow it from then on.
    void followDefaultOutput(const QString& appID);
    // Grows with every change that concerns a tap made for `outputs` (empty: the default
    // output): a tap made at another epoch of its devices is made again.
    int epochOf(const QStringList& outputs) const;

    // Hot keys.
    std::optional<AppAudioRow> hotKeyTarget();
    void repeatStep(AppVolumeHotKeyAction action, const QString& appID);
    void stopRepeating();
    void setHotKeyStatus(const HotKeyStatus& status);
    void setActionStatus(AppVolumeHotKeyAction action, const std::optional<HotKeyStatus>& status);
    void setAlertVolumeValue(std::optional<int> percent);
    void setServerConnected(bool connected);

    Scheduler& scheduler() const { return *environment_.hosts.scheduler; }
    Date currentDate() const;
    double uptime() const;

    const FeatureDescriptor descriptor_;
    const bool osSupportsTaps_;
    mutable std::optional<bool> isAvailable_;
    const HotKeyCombo combo_;
    Preferences& preferences_;
    const AppVolumeEnvironment environment_;

    bool isRunning_ = false;
    bool serverConnected_ = true;
    std::unique_ptr<AudioSystem::Observation> connectionObservation_;
    std::unique_ptr<AudioSystem::Observation> movesObservation_;
    std::unique_ptr<Launcher::Observation> applicationsObservation_;
    std::vector<AppAudioRow> rows_;
    // Every application with streams, paused ones too: what the levels hold on.
    std::vector<AppAudioRow> heldRows_;
    // By row id: the device its first process that tells plays on.
    QHash<QString, QString> playedDevices_;
    std::vector<AppAudioRow> listRows_;
    QSet<QString> playingIDs_;
    std::vector<OutputDevice> outputDevices_;
    std::vector<OutputDevice> inputDevices_;
    QMap<QString, QString> hiddenDevices_;
    QMap<QString, DeviceInfo> deviceInfo_;
    OutputPriority priority_;
    std::vector<OutputPriority::Row> priorityRows_;
    AppVolumeLevels levels_;
    // Each application's outputs in the order the user picked them in this run, which the
    // level keeps sorted.
    QHash<QString, QStringList> chosenOutputs_;
    UserEqualizerPresets userPresets_;
    QMap<QString, QString> ignoredApps_;
    AppVolumePermission permission_{false};
    std::optional<QString> footerMessage_;
    HotKeyStatus hotKeyStatus_ = HotKeyStatus::none();
    AppVolumeStep step_ = AppVolumeStep::normal;
    AppVolumeDensity density_ = AppVolumeDensity::comfortable;
    std::optional<int> alertVolume_;
    std::map<AppVolumeHotKeyAction, HotKeyCombo> actionCombos_;
    std::map<AppVolumeHotKeyAction, HotKeyStatus> actionStatuses_;

    GlobalHotKey hotKey_;
    std::unique_ptr<KeyboardLayoutService::Observation> layoutObservation_;
    std::map<AppVolumeHotKeyAction, std::unique_ptr<GlobalHotKey>> actionKeys_;
    AudioProcessMonitor monitor_;
    OutputChangeMonitor outputMonitor_;
    // Changes of the devices taps play to: all of them, and by what they concern.
    int deviceEpoch_ = 0;
    int everyTapChanges_ = 0;
    int defaultOutputChanges_ = 0;
    QHash<QString, int> deviceChanges_;
    QHash<QString, QByteArray> icons_;
    // The running applications as the latest reading found them; the icons of the rows it made
    // are looked up among them. None before the first.
    std::optional<AppVolumeEnvironment::Running> runningApps_;
    // A reading of the monitor is under way, and runningApps_ is its own.
    bool inReading_ = false;
    std::function<void()> stopWatchingOutputs_;
    bool watchingLevels_ = false;
    bool devicesReadPending_ = false;
    std::vector<OutputDevice> knownDevices_;
    std::function<void()> stopRepeat_;
    QHash<QString, Date> startedPlaying_;
    std::optional<AppAudioRow> lastTarget_;
    bool panelOpen_ = false;
    // System uptime of the last device write the mixer made.
    std::optional<double> ownVolumeWriteAt_;
    ScopedTimer pendingDeviceRead_;
    std::map<QString, ActiveTap> taps_;
    QHash<QString, int> creating_;
    int creationCounter_ = 0;
    // Since the start, until releaseEarlierRunOnceApplied() has let it go.
    bool holdsEarlierRun_ = false;
    QHash<QString, bool> failedRebuilds_;
    std::map<QString, ScopedTimer> releases_;
    ScopedTimer messageTask_;
    AppVolumeRoster roster_;
    Date now_;
    // Saved documents found unreadable at creation, by key, until they are first overwritten.
    QHash<QString, QString> unreadableDocuments_;
    // Counts alert-volume writes, so that a reading older than the latest write is dropped.
    quint64 alertWrites_ = 0;

    // Lets queued work find out that the feature is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
