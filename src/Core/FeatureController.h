#pragma once

#include "Core/AccessibilityPermission.h"
#include "Core/FeatureRegistry.h"
#include "Core/FeatureState.h"
#include "Core/Preferences.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace vellomira {

// Alone decides when a feature starts and stops. It reconciles each feature against the
// user's enabled flag, the Accessibility permission and whether the feature can run on this
// system at all (FeatureAvailability), owns each feature's state and the id
// of its current run, and ignores failure reports that belong to an earlier run.
// Main thread only; publishes nothing (the app model reads state(for:) after each operation).
class FeatureController {
public:
    FeatureController(FeatureRegistry registry, Preferences& preferences)
        : registry_(std::move(registry)), preferences_(preferences) {}

    const FeatureRegistry& registry() const { return registry_; }

    // None for an id that is not registered; disabled for one never reconciled.
    std::optional<FeatureState> state(const QString& featureID) const;

    // Stores the user's choice and reconciles that feature. Throws
    // FeatureRegistryError::unknownID, writing nothing, for an id that is not registered.
    void setEnabled(bool enabled, const QString& featureID, AccessibilityPermission permission);

    // Reconciles every feature, in registration order.
    void reconcile(AccessibilityPermission permission);

    // Marks the feature failed and stops it when `runID` is its current run. A report made
    // from inside stop() for the run being stopped means the feature could not save what it
    // holds: the state is left to the operation that stops it, and the feature is noted as
    // having unsaved changes. Any other report changes nothing. Throws
    // FeatureRegistryError::unknownID for an id that is not registered.
    void reportFailure(const QString& featureID, const QUuid& runID);

    // Whether the feature holds changes that are not on disk: as the feature itself tells
    // (UnsavedChanges), else whether its last stop reported a failure and it has not started
    // again since. False for an id that is not registered.
    bool hasUnsavedChanges(const QString& featureID) const;

    // Tries again to save what every stopped feature with unsaved changes holds; gives the ids,
    // in registration order, of those still unsaved (a feature that cannot try again stays).
    QStringList saveUnsavedChanges();

    // Stops every feature but those of `keeping` and marks it disabled; the enabled flags stay
    // as they are.
    void stopAll(const QSet<QString>& keeping = {});

    // The current run of a feature, if the controller started it and has not stopped it since.
    std::optional<QUuid> activeRunID(const QString& featureID) const;

private:
    void reconcile(VellomiraFeature& feature, AccessibilityPermission permission);
    // Forgets the feature's run and stops it, keeping the run known while stop() runs.
    void stopRun(VellomiraFeature& feature, const QString& featureID);
    VellomiraFeature& registered(const QString& featureID) const;

    FeatureRegistry registry_;
    Preferences& preferences_;
    QHash<QString, FeatureState> states_;
    QHash<QString, QUuid> activeRunIDs_;
    // The run each feature is being stopped from, only while its stop() runs.
    QHash<QString, QUuid> stoppingRunIDs_;
    QSet<QString> failedStops_;
};

} // namespace vellomira
