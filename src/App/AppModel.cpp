#include "App/AppModel.h"

#include "Core/FeatureAvailability.h"
#include "Host/Clock.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QPointer>
#include <QtGlobal>
#include <algorithm>

namespace vellomira {

const QString AppModel::appVolumeID = QStringLiteral("app-volume");
const QString AppModel::finderKeysID = QStringLiteral("finder-keys");

namespace {

FeatureRegistry makeRegistry(std::vector<std::shared_ptr<VellomiraFeature>> features) {
    try {
        return FeatureRegistry(std::move(features));
    } catch (const FeatureRegistryError& error) {
        qFatal("The built-in feature list is invalid: %s", error.what());
    }
}

} // namespace

AppModel::AppModel(UserDefaults& defaults, const FeatureBuilder& buildFeatures,
                   SystemEnvironment& environment, Scheduler& scheduler, Clock& clock,
                   const QList<FeaturePresentation>& catalog, QObject* parent)
    : QObject(parent), clock_(clock) {
    preferences_ = std::make_unique<Preferences>(defaults);
    failureRelay_ = std::make_shared<EventRelay<std::pair<QString, QUuid>>>();
    activityRelay_ = std::make_shared<EventRelay<FinderCutActivity>>();

    // The features hold the relays, never the model: a report sent while the model is being
    // built waits in its relay.
    const FeatureWiring wiring{
        *preferences_,
        [relay = failureRelay_](const QString& featureID) {
            return [relay, featureID](const QUuid& runID) { relay->send({featureID, runID}); };
        },
        [relay = activityRelay_](FinderCutActivity activity) { relay->send(activity); }};
    hooks_ = buildFeatures(wiring);
    FeatureRegistry registry = makeRegistry(std::move(hooks_.features));
    hooks_.features.clear();

    QSet<QString> catalogIDs;
    for (const FeaturePresentation& row : catalog) {
        catalogIDs.insert(row.id);
    }
    if (catalogIDs.size() != catalog.size()) {
        qFatal("The feature catalog repeats an id");
    }
    for (const FeaturePresentation& row : catalog) {
        if (registry.feature(row.id) != nullptr) {
            catalog_.append(row);
        }
    }

    for (const FinderKey key : allFinderKeys) {
        if (preferences_->isOptionEnabled(rawValue(key), finderKeysID)) {
            finderKeys_.insert(key);
        }
    }
    if (hooks_.setFinderKeys) {
        hooks_.setFinderKeys(finderKeys_);
    }

    controller_ = std::make_unique<FeatureController>(std::move(registry), *preferences_);
    if (auto* mixer =
            dynamic_cast<AppVolumeFeature*>(controller_->registry().feature(appVolumeID))) {
        connect(mixer, &AppVolumeFeature::serverConnectedChanged, this, &AppModel::changed);
    }
    systemSettings_ =
        std::make_unique<MacSystemSettings>(*preferences_, *controller_, environment, scheduler);
    welcomeStep_ =
        preferences_->hasCompletedOnboarding() ? WelcomeStep::completed : WelcomeStep::welcome;

    const QPointer<AppModel> self(this);
    systemSettings_->onAccessibilityGranted = [self] {
        if (AppModel* model = self.data()) {
            model->publishFeatureStates();
            model->setPermissionCheck(
                PermissionCheck{model->clock_.now(), model->systemSettings_->accessibility()});
        }
    };
    failureRelay_->attach([self](const std::pair<QString, QUuid>& report) {
        if (AppModel* model = self.data()) {
            model->handleFailure(report);
        }
    });
    activityRelay_->attach([self](FinderCutActivity activity) {
        if (AppModel* model = self.data()) {
            model->finderCutActivity_ = activity;
            Q_EMIT model->finderCutActivityChanged();
            Q_EMIT model->changed();
        }
    });
    publishFeatureStates();
}

AppModel::~AppModel() = default;

void AppModel::handleFailure(const std::pair<QString, QUuid>& report) {
    try {
        controller_->reportFailure(report.first, report.second);
    } catch (const FeatureRegistryError&) {
        setFeatureChangeFailed(true);
    }
    publishFeatureStates();
}

void AppModel::updateCatalog(const QList<FeaturePresentation>& catalog) {
    QList<FeaturePresentation> updated = catalog_;
    for (FeaturePresentation& row : updated) {
        const auto fresh =
            std::find_if(catalog.cbegin(), catalog.cend(),
                         [&](const auto& candidate) { return candidate.id == row.id; });
        if (fresh != catalog.cend()) {
            row = *fresh;
        }
    }
    if (updated != catalog_) {
        catalog_ = std::move(updated);
        Q_EMIT catalogChanged();
        Q_EMIT changed();
    }
}

void AppModel::setPage(const Page& page) {
    page_ = page;
    Q_EMIT pageChanged();
    Q_EMIT changed();
}

void AppModel::setWelcomeStep(WelcomeStep step) {
    welcomeStep_ = step;
    Q_EMIT welcomeStepChanged();
    Q_EMIT changed();
}

void AppModel::setPermissionCheck(const std::optional<PermissionCheck>& check) {
    permissionCheck_ = check;
    Q_EMIT permissionCheckChanged();
    Q_EMIT changed();
}

void AppModel::setFeatureChangeFailed(bool failed) {
    featureChangeFailed_ = failed;
    Q_EMIT featureChangeFailedChanged();
    Q_EMIT changed();
}

bool AppModel::isMixerWaitingForServer() const {
    const auto* mixer =
        dynamic_cast<const AppVolumeFeature*>(controller_->registry().feature(appVolumeID));
    return mixer != nullptr && mixer->isRunning() && !mixer->isServerConnected();
}

std::optional<FeatureState> AppModel::featureState(const QString& featureID) const {
    for (const auto& [id, state] : featureStates_) {
        if (id == featureID) {
            return state;
        }
    }
    return std::nullopt;
}

QString AppModel::pageTitle() const {
    switch (page_.kind) {
    case Page::Kind::settings:
        return QStringLiteral("Ajustes");
    case Page::Kind::category:
        for (const FeatureCategory& category : categories()) {
            if (category.id == page_.categoryID) {
                return category.title;
            }
        }
        break;
    case Page::Kind::features:
        break;
    }
    return QStringLiteral("Mis vellomiras");
}

QList<FeaturePresentation> AppModel::visibleFeatures() const {
    switch (page_.kind) {
    case Page::Kind::features:
        return catalog_;
    case Page::Kind::settings:
        return {};
    case Page::Kind::category:
        break;
    }
    QList<FeaturePresentation> rows;
    for (const FeaturePresentation& row : catalog_) {
        if (row.category.id == page_.categoryID) {
            rows.append(row);
        }
    }
    return rows;
}

QList<FeatureCategory> AppModel::categories() const {
    QList<FeatureCategory> categories;
    QSet<QString> seen;
    for (const FeaturePresentation& row : catalog_) {
        if (!seen.contains(row.category.id)) {
            seen.insert(row.category.id);
            categories.append(row.category);
        }
    }
    return categories;
}

void AppModel::setFeatureEnabled(bool enabled, const QString& featureID) {
    setFeatureChangeFailed(false);
    systemSettings_->refresh();
    try {
        controller_->setEnabled(enabled, featureID, systemSettings_->accessibility());
    } catch (const FeatureRegistryError&) {
        setFeatureChangeFailed(true);
    }
    publishFeatureStates();
}

std::optional<QString> AppModel::unavailableReason(const QString& featureID) const {
    const auto* availability =
        dynamic_cast<const FeatureAvailability*>(controller_->registry().feature(featureID));
    if (availability == nullptr) {
        return std::nullopt;
    }
    return availability->unavailableReason();
}

void AppModel::setKeyEnabled(bool enabled, FinderKey key) {
    preferences_->setOptionEnabled(enabled, rawValue(key), finderKeysID);
    if (enabled) {
        finderKeys_.insert(key);
    } else {
        finderKeys_.remove(key);
    }
    if (hooks_.setFinderKeys) {
        hooks_.setFinderKeys(finderKeys_);
    }
    Q_EMIT finderKeysChanged();
    Q_EMIT changed();
}

void AppModel::cancelPendingCut() {
    if (hooks_.cancelPendingCut) {
        hooks_.cancelPendingCut();
    }
}

void AppModel::publishFeatureStates() {
    if (permissionCheck_ && permissionCheck_->permission != systemSettings_->accessibility()) {
        permissionCheck_.reset();
        Q_EMIT permissionCheckChanged();
    }
    QList<std::pair<QString, FeatureState>> states;
    QSet<QString> unsaved;
    for (const auto& feature : controller_->registry().features()) {
        const QString id = feature->descriptor().id;
        states.append({id, controller_->state(id).value_or(FeatureState::disabled)});
        if (controller_->hasUnsavedChanges(id)) {
            unsaved.insert(id);
        }
    }
    featureStates_ = std::move(states);
    unsavedFeatures_ = std::move(unsaved);
    Q_EMIT featureStatesChanged();
    Q_EMIT changed();
}

void AppModel::grantAccessibility() {
    if (systemSettings_->accessibility() != AccessibilityPermission::granted) {
        systemSettings_->requestAccessibility();
    }
    systemSettings_->openAccessibilitySettings();
    // One check a second for two minutes: long enough to find the switch in the settings.
    systemSettings_->watchForAccessibility(120);
    publishFeatureStates();
}

void AppModel::checkPermission() {
    const Date now = clock_.now();
    systemSettings_->refresh();
    publishFeatureStates();
    setPermissionCheck(PermissionCheck{now, systemSettings_->accessibility()});
}

QStringList AppModel::saveUnsavedChanges() {
    QStringList titles;
    for (const QString& id : controller_->saveUnsavedChanges()) {
        titles.append(title(id));
    }
    publishFeatureStates();
    return titles;
}

QString AppModel::title(const QString& featureID) const {
    for (const FeaturePresentation& row : catalog_) {
        if (row.id == featureID) {
            return row.title;
        }
    }
    const VellomiraFeature* feature = controller_->registry().feature(featureID);
    return feature != nullptr ? feature->descriptor().name : featureID;
}

} // namespace vellomira
