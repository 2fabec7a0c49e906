#pragma once

#include "App/EventRelay.h"
#include "App/FeaturePresentation.h"
#include "App/FeatureWiring.h"
#include "Core/FeatureController.h"
#include "Core/FeatureState.h"
#include "Core/Preferences.h"
#include "Platform/MacSystemSettings.h"
#include "Support/Date.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class Clock;
class Scheduler;
class SystemEnvironment;
class UserDefaults;

// The one observable model of the program's shell. Building it builds everything below it, in
// a fixed order: the preferences, the feature objects, their registry, the catalog, the
// feature controller and the system settings, whose first refresh starts the features the user
// had switched on. The main window, the status menu and the delegate read its published values
// and call its operations. Main thread only; every published value signals its changes.
class AppModel final : public QObject {
    Q_OBJECT

public:
    static const QString appVolumeID;
    static const QString finderKeysID;

    struct Page {
        enum class Kind { features, category, settings };
        Kind kind = Kind::features;
        // The category's id, for `category` only.
        QString categoryID;

        static Page features() { return {Kind::features, {}}; }
        static Page category(QString id) { return {Kind::category, std::move(id)}; }
        static Page settings() { return {Kind::settings, {}}; }
        friend bool operator==(const Page&, const Page&) = default;
    };

    enum class WelcomeStep { welcome, finish, completed };

    struct PermissionCheck {
        Date checkedAt;
        AccessibilityPermission permission = AccessibilityPermission::notRequested;
        friend bool operator==(const PermissionCheck&, const PermissionCheck&) = default;
    };

    // A repeated or blank feature id, or a catalog with a repeated id, stops the program: they
    // are errors in the built-in tables.
    AppModel(UserDefaults& defaults, const FeatureBuilder& buildFeatures,
             SystemEnvironment& environment, Scheduler& scheduler, Clock& clock,
             const QList<FeaturePresentation>& catalog, QObject* parent = nullptr);
    ~AppModel() override;

    Preferences& preferences() { return *preferences_; }
    FeatureController& controller() { return *controller_; }
    const FeatureController& controller() const { return *controller_; }
    MacSystemSettings& systemSettings() { return *systemSettings_; }
    const MacSystemSettings& systemSettings() const { return *systemSettings_; }
    // The presentations of the registered features, in catalog order.
    const QList<FeaturePresentation>& catalog() const { return catalog_; }
    // The same rows with their texts as they read now (the hot keys they name follow the
    // keyboard layout); rows of other ids are ignored.
    void updateCatalog(const QList<FeaturePresentation>& catalog);

    const Page& page() const { return page_; }
    void setPage(const Page& page);
    WelcomeStep welcomeStep() const { return welcomeStep_; }
    void setWelcomeStep(WelcomeStep step);
    // One entry per registered feature, in registration order.
    const QList<std::pair<QString, FeatureState>>& featureStates() const { return featureStates_; }
    std::optional<FeatureState> featureState(const QString& featureID) const;
    // The mixer runs but its sound server is gone; it reconnects by itself.
    bool isMixerWaitingForServer() const;
    bool featureChangeFailed() const { return featureChangeFailed_; }
    const std::optional<PermissionCheck>& permissionCheck() const { return permissionCheck_; }
    void setPermissionCheck(const std::optional<PermissionCheck>& check);
    FinderCutActivity finderCutActivity() const { return finderCutActivity_; }
    const QSet<FinderKey>& finderKeys() const { return finderKeys_; }
    // The features that hold changes they could not save, as of the last publish.
    const QSet<QString>& unsavedFeatures() const { return unsavedFeatures_; }

    // Shows the history panel, and the mixer panel; set by the delegate.
    std::function<void()> onOpenHistory;
    std::function<void()> onOpenAppVolume;
    // Opens a link with the desktop's application for it; false when there is none. Set by the
    // delegate; until then no link opens.
    std::function<bool(const QUrl&)> openURL = [](const QUrl&) { return false; };

    QString pageTitle() const;
    QList<FeaturePresentation> visibleFeatures() const;
    QList<FeatureCategory> categories() const;

    void setFeatureEnabled(bool enabled, const QString& featureID);
    // Why a utility cannot be used on this system, for the user; none when it can.
    std::optional<QString> unavailableReason(const QString& featureID) const;
    void setKeyEnabled(bool enabled, FinderKey key);
    void cancelPendingCut();
    void publishFeatureStates();

    // Asks for the Accessibility permission (unless it is granted), opens its settings,
    // watches two minutes for the grant and republishes.
    void grantAccessibility();
    // The settings page's "Comprobar permiso": refreshes and records what it found, and when.
    void checkPermission();

    // Before the program exits, after every feature stopped: tries again to save what the
    // utilities could not, and gives the titles of those still unsaved.
    QStringList saveUnsavedChanges();
    // The user-facing name of a feature: its catalog title, else its descriptor's name.
    QString title(const QString& featureID) const;

Q_SIGNALS:
    void pageChanged();
    void welcomeStepChanged();
    void featureStatesChanged();
    void featureChangeFailedChanged();
    void permissionCheckChanged();
    void finderCutActivityChanged();
    void finderKeysChanged();
    void catalogChanged();
    // After any of the above.
    void changed();

private:
    void setFeatureChangeFailed(bool failed);
    void handleFailure(const std::pair<QString, QUuid>& report);

    Clock& clock_;
    std::unique_ptr<Preferences> preferences_;
    std::shared_ptr<EventRelay<std::pair<QString, QUuid>>> failureRelay_;
    std::shared_ptr<EventRelay<FinderCutActivity>> activityRelay_;
    BuiltFeatures hooks_;
    std::unique_ptr<FeatureController> controller_;
    std::unique_ptr<MacSystemSettings> systemSettings_;
    QList<FeaturePresentation> catalog_;

    Page page_ = Page::features();
    WelcomeStep welcomeStep_ = WelcomeStep::welcome;
    QList<std::pair<QString, FeatureState>> featureStates_;
    bool featureChangeFailed_ = false;
    std::optional<PermissionCheck> permissionCheck_;
    FinderCutActivity finderCutActivity_ = FinderCutActivity::idle;
    QSet<FinderKey> finderKeys_;
    QSet<QString> unsavedFeatures_;
};

} // namespace vellomira
