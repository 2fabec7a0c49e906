#pragma once

#include "Core/AccessibilityPermission.h"
#include "Core/FeatureRegistry.h"
#include "Core/FeatureState.h"
#include "Core/Preferences.h"

#include <QHash>
#include <QUuid>
#include <optional>

namespace vellomira {

// Alone decides when a feature starts and stops. It reconciles each feature against the
// user's enabled flag and the Accessibility permission, owns each feature's state and the id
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

    // Marks the feature failed and stops it when `runID` is its current run; otherwise does
    // nothing. Throws FeatureRegistryError::unknownID for an id that is not registered.
    void reportFailure(const QString& featureID, const QUuid& runID);

    // Stops every feature and marks it disabled; the enabled flags stay as they are.
    void stopAll();

    // The current run of a feature, if the controller started it and has not stopped it since.
    std::optional<QUuid> activeRunID(const QString& featureID) const;

private:
    void reconcile(VellomiraFeature& feature, AccessibilityPermission permission);
    VellomiraFeature& registered(const QString& featureID) const;

    FeatureRegistry registry_;
    Preferences& preferences_;
    QHash<QString, FeatureState> states_;
    QHash<QString, QUuid> activeRunIDs_;
};

} // namespace vellomira
