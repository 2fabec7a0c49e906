#include "Platform/AppVolume/AppVolumeFeature.h"

#include "Core/Preferences.h"
#include "Features/AppVolume/AppVolumeAvailability.h"
#include "Features/ClipboardHistory/DecimalInteger.h"
#include "Host/AudioSystem.h"
#include "Host/Clock.h"
#include "Platform/AppVolume/AggregateCleanup.h"
#include "Platform/AppVolume/StringDictionary.h"

namespace vellomira {

const QString AppVolumeFeature::featureID = QStringLiteral("app-volume");
const QString AppVolumeFeature::needsNewerSystemReason =
    QStringLiteral("Necesita macOS 14.2 o posterior.");
const QString AppVolumeFeature::needsSoundServerReason =
    QStringLiteral("Necesita un servidor de sonido PulseAudio o PipeWire en marcha.");

namespace {

const QString unreadableSuffix = QStringLiteral(".unreadable");
// The saved documents whose unreadable text is kept before it is first written over.
const QString levelsKey = QStringLiteral("levels");
const QString presetsKey = QStringLiteral("eqPresets");
const QString priorityKey = QStringLiteral("priority");

} // namespace

AppVolumeFeature::AppVolumeFeature(const QVersionNumber& osVersion, HotKeyCombo combo,
                                   Preferences& preferences, const AppVolumeHosts& hosts,
                                   QObject* parent)
    : AppVolumeFeature(osVersion, combo, preferences, AppVolumeEnvironment::live(hosts), parent) {}

AppVolumeFeature::AppVolumeFeature(const QVersionNumber& osVersion, HotKeyCombo combo,
                                   Preferences& preferences, AppVolumeEnvironment environment,
                                   QObject* parent)
    : QObject(parent),
      descriptor_{featureID, QStringLiteral("Mezclador de volumen"),
                  QStringLiteral("Baja o silencia una app sin tocar el volumen de las demás."),
                  false},
      osSupportsTaps_(AppVolumeAvailability::isAvailable(osVersion)), combo_(combo),
      preferences_(preferences), environment_(std::move(environment)),
      hotKey_(panelHotKeyID, *environment_.hosts.hotKeys, *environment_.hosts.scheduler),
      monitor_([this] { return readPlaying(); }, environment_.hosts.audio,
               environment_.hosts.scheduler),
      outputMonitor_(environment_.hosts.audio), now_(currentDate()) {
    quint32 id = firstActionHotKeyID;
    for (const AppVolumeHotKeyAction action : AppVolumeHotKeyActions::allCases) {
        actionKeys_.emplace(
            action, std::make_unique<GlobalHotKey>(id++, *environment_.hosts.hotKeys, scheduler()));
    }
    loadSettings();

    const std::weak_ptr<int> alive = alive_;
    hotKey_.onPressed = [this, alive] {
        if (alive.lock() && onHotKey) {
            onHotKey();
        }
    };
    for (const auto& [action, key] : actionKeys_) {
        key->onPressed = [this, alive, action = action] {
            if (alive.lock()) {
                hotKeyPressed(action);
            }
        };
        key->onReleased = [this, alive] {
            if (alive.lock()) {
                stopRepeating();
            }
        };
    }
    layoutObservation_ =
        environment_.hosts.keyboardLayout->observeChanges([this] { Q_EMIT keyLabelsChanged(); });
}

AppVolumeFeature::~AppVolumeFeature() {
    // Taps must not outlive their owner playing: the same clean-up as a stop.
    if (isRunning_) {
        stop();
    }
}

void AppVolumeFeature::loadSettings() {
    const auto document = [this](const QString& key, auto isReadable) {
        const std::optional<QString> text = readString(key);
        if (text && !isReadable(*text)) {
            unreadableDocuments_.insert(key, *text);
        }
        return text;
    };
    levels_ = AppVolumeLevels(document(levelsKey, AppVolumeLevels::isReadable));
    userPresets_ = UserEqualizerPresets(document(presetsKey, UserEqualizerPresets::isReadable));
    priority_ = OutputPriority(document(priorityKey, OutputPriority::isReadable));
    ignoredApps_ = StringDictionary::decode(readString(QStringLiteral("ignored")));
    hiddenDevices_ = StringDictionary::decode(readString(QStringLiteral("hiddenDevices")));
    permission_ = AppVolumePermission(readString(QStringLiteral("permissionExplained")) == u"true");
    const std::optional<QString> stepText = readString(QStringLiteral("step"));
    const std::optional<qint64> stepValue =
        stepText ? parseDecimalInteger(*stepText) : std::nullopt;
    step_ = stepValue && *stepValue >= 0 && *stepValue <= 100
                ? AppVolumeSteps::fromRawValue(static_cast<int>(*stepValue))
                      .value_or(AppVolumeStep::normal)
                : AppVolumeStep::normal;
    const std::optional<QString> densityText = readString(QStringLiteral("density"));
    density_ =
        densityText
            ? AppVolumeDensities::fromRawValue(*densityText).value_or(AppVolumeDensity::comfortable)
            : AppVolumeDensity::comfortable;
    for (const AppVolumeHotKeyAction action : AppVolumeHotKeyActions::allCases) {
        const std::optional<QString> text =
            readString(QStringLiteral("hotKey.") + AppVolumeHotKeyActions::rawValue(action));
        const std::optional<HotKeyCombo> stored =
            text ? HotKeyCombo::fromRawValue(*text) : std::nullopt;
        if (stored && !stored->validate()) {
            actionCombos_[action] = *stored;
        }
    }
}

FeatureDescriptor AppVolumeFeature::descriptor() const {
    return descriptor_;
}

bool AppVolumeFeature::isAvailable() const {
    if (!isAvailable_) {
        isAvailable_ =
            osSupportsTaps_ && environment_.hosts.audio && environment_.hosts.audio->isAvailable();
    }
    return *isAvailable_;
}

std::optional<QString> AppVolumeFeature::unavailableReason() const {
    if (!osSupportsTaps_) {
        return needsNewerSystemReason;
    }
    if (!isAvailable()) {
        return needsSoundServerReason;
    }
    return std::nullopt;
}

void AppVolumeFeature::start(const QUuid& /*runID: the mixer reports no failures*/) {
    if (isRunning_) {
        return;
    }
    if (!isAvailable()) {
        throw StartError(StartError::Kind::unavailable);
    }
    setHotKeyStatus(hotKey_.registerCombo(combo_));
    AggregateCleanup::destroyLeftovers(*environment_.hosts.audio);
    isRunning_ = true;
    holdsEarlierRun_ = true;
    for (const auto& [action, combo] : actionCombos_) {
        setActionStatus(action, actionKeys_.at(action)->registerCombo(combo));
    }
    const std::weak_ptr<int> alive = alive_;
    outputMonitor_.start(
        [this, alive](const OutputChangeMonitor::Concerned& concerned) {
            if (alive.lock()) {
                outputsChanged(concerned);
            }
        },
        [this, alive] { return alive.lock() ? routedDevices() : QSet<QString>(); });
    AudioSystem& audio = *environment_.hosts.audio;
    connectionObservation_ =
        audio.observe({AudioSystem::Change::connection}, [this, alive](const AudioSystem::Event&) {
            if (alive.lock() && isRunning_) {
                setServerConnected(environment_.hosts.audio->isConnected());
            }
        });
    setServerConnected(audio.isConnected());
    movesObservation_ = audio.observe({AudioSystem::Change::processMoved},
                                      [this, alive](const AudioSystem::Event& event) {
                                          if (alive.lock() && isRunning_) {
                                              movedElsewhere(event.pid, event.uid);
                                          }
                                      });
    if (Launcher* launcher = environment_.hosts.launcher.get()) {
        applicationsObservation_ = launcher->observeApplications([this, alive] {
            if (alive.lock()) {
                applicationsChanged();
            }
        });
    }
    updateMonitoring();
    releaseEarlierRunOnceApplied();
}

void AppVolumeFeature::setServerConnected(bool connected) {
    if (serverConnected_ != connected) {
        serverConnected_ = connected;
        Q_EMIT serverConnectedChanged();
    }
}

void AppVolumeFeature::outputsChanged(const OutputChangeMonitor::Concerned& concerned) {
    if (!isRunning_) {
        return;
    }
    ++deviceEpoch_;
    everyTapChanges_ += concerned.everyTap ? 1 : 0;
    defaultOutputChanges_ += concerned.defaultFollowers ? 1 : 0;
    if (!concerned.device.isEmpty()) {
        ++deviceChanges_[concerned.device];
    }
    reconcile();
}

int AppVolumeFeature::epochOf(const QStringList& outputs) const {
    // Each count only grows, so the sum changes whenever one of them does.
    int epoch = everyTapChanges_ + (outputs.isEmpty() ? defaultOutputChanges_ : 0);
    for (const QString& uid : outputs) {
        epoch += deviceChanges_.value(uid);
    }
    return epoch;
}

void AppVolumeFeature::stop() {
    isRunning_ = false;
    panelOpen_ = false;
    pendingDeviceRead_.cancel();
    ownVolumeWriteAt_.reset();
    setOutputDevices({});
    setInputDevices({});
    setDeviceInfo({});
    updateOutputWatch();
    declineExplanation();
    monitor_.stop();
    outputMonitor_.stop();
    connectionObservation_.reset();
    movesObservation_.reset();
    applicationsObservation_.reset();
    setServerConnected(true);
    releases_.clear();
    for (auto& [id, tap] : taps_) {
        tap.handle->stop();
    }
    taps_.clear();
    creating_.clear();
    releaseEarlierRunOnceApplied();
    failedRebuilds_.clear();
    messageTask_.cancel();
    setFooterMessage(std::nullopt);
    setPermission(AppVolumePermission(permission_.hasSeenExplanation()));
    hotKey_.unregister();
    setHotKeyStatus(HotKeyStatus::none());
    stopRepeating();
    for (auto& [action, key] : actionKeys_) {
        key->unregister();
    }
    if (!actionStatuses_.empty()) {
        actionStatuses_.clear();
        Q_EMIT actionStatusesChanged();
    }
    startedPlaying_.clear();
    lastTarget_.reset();
    clearRows();
}

void AppVolumeFeature::updateMonitoring() {
    if (!isRunning_) {
        return;
    }
    updateOutputWatch();
    if (!panelOpen_ && !levels_.hasAdjustments()) {
        if (!monitor_.isRunning() && rows_.empty()) {
            return;
        }
        monitor_.stop();
        clearRows();
        return;
    }
    if (!monitor_.isRunning()) {
        startMonitor();
    }
}

std::optional<QString> AppVolumeFeature::readString(const QString& key) const {
    return preferences_.string(key, featureID);
}

void AppVolumeFeature::writeString(const QString& key, const std::optional<QString>& value) {
    preferences_.setString(value, key, featureID);
}

void AppVolumeFeature::writeDocument(const QString& key, const std::optional<QString>& value) {
    if (const auto unreadable = unreadableDocuments_.constFind(key);
        unreadable != unreadableDocuments_.cend()) {
        writeString(key + unreadableSuffix, *unreadable);
        unreadableDocuments_.erase(unreadable);
    }
    writeString(key, value);
}

Date AppVolumeFeature::currentDate() const {
    return environment_.hosts.clock->now();
}

double AppVolumeFeature::uptime() const {
    return environment_.hosts.clock->uptime();
}

void AppVolumeFeature::setPermission(const AppVolumePermission& permission) {
    if (permission_ != permission) {
        permission_ = permission;
        Q_EMIT permissionChanged();
    }
}

void AppVolumeFeature::setFooterMessage(const std::optional<QString>& message) {
    if (footerMessage_ != message) {
        footerMessage_ = message;
        Q_EMIT footerMessageChanged();
    }
}

void AppVolumeFeature::setHotKeyStatus(const HotKeyStatus& status) {
    hotKeyStatus_ = status;
    Q_EMIT hotKeyStatusChanged();
}

void AppVolumeFeature::setActionStatus(AppVolumeHotKeyAction action,
                                       const std::optional<HotKeyStatus>& status) {
    if (status) {
        actionStatuses_.insert_or_assign(action, *status);
    } else {
        actionStatuses_.erase(action);
    }
    Q_EMIT actionStatusesChanged();
}

} // namespace vellomira
