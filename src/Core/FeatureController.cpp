#include "Core/FeatureController.h"

namespace vellomira {

std::optional<FeatureState> FeatureController::state(const QString& featureID) const {
    if (registry_.feature(featureID) == nullptr) {
        return std::nullopt;
    }
    return states_.value(featureID, FeatureState::disabled);
}

std::optional<QUuid> FeatureController::activeRunID(const QString& featureID) const {
    const auto it = activeRunIDs_.constFind(featureID);
    if (it == activeRunIDs_.cend()) {
        return std::nullopt;
    }
    return *it;
}

VellomiraFeature& FeatureController::registered(const QString& featureID) const {
    VellomiraFeature* feature = registry_.feature(featureID);
    if (feature == nullptr) {
        throw FeatureRegistryError::unknownID(featureID);
    }
    return *feature;
}

void FeatureController::setEnabled(bool enabled, const QString& featureID,
                                   AccessibilityPermission permission) {
    VellomiraFeature& feature = registered(featureID);
    preferences_.setEnabled(enabled, featureID);
    // Switching a failed feature either way clears the failure: on, it gets a fresh start;
    // off, it ends disabled.
    if (states_.value(featureID, FeatureState::disabled) == FeatureState::failed) {
        states_[featureID] = FeatureState::disabled;
    }
    reconcile(feature, permission);
}

void FeatureController::reconcile(AccessibilityPermission permission) {
    for (const auto& feature : registry_.features()) {
        reconcile(*feature, permission);
    }
}

void FeatureController::reconcile(VellomiraFeature& feature, AccessibilityPermission permission) {
    const FeatureDescriptor descriptor = feature.descriptor();
    const QString& id = descriptor.id;

    if (!preferences_.isEnabled(id)) {
        activeRunIDs_.remove(id);
        feature.stop();
        states_[id] = FeatureState::disabled;
        return;
    }

    const bool heldBack =
        descriptor.requiresAccessibility && permission != AccessibilityPermission::granted;
    if (heldBack) {
        activeRunIDs_.remove(id);
        feature.stop();
        if (states_.value(id, FeatureState::disabled) != FeatureState::failed) {
            states_[id] = FeatureState::requiresAccessibility;
        }
        return;
    }

    if (states_.value(id, FeatureState::disabled) == FeatureState::failed) {
        return;
    }

    if (feature.isRunning()) {
        states_[id] = FeatureState::running;
        return;
    }

    // Recorded before the start, so that a failure the feature reports from inside start()
    // is recognised as belonging to this run.
    const QUuid runID = QUuid::createUuid();
    activeRunIDs_[id] = runID;
    bool started = true;
    try {
        feature.start(runID);
    } catch (...) {
        // The controller only needs to know that the start failed; the state says the rest.
        started = false;
    }

    if (activeRunIDs_.value(id) != runID) {
        // A failure report or another operation during the start already dealt with it.
        return;
    }
    if (started && feature.isRunning()) {
        states_[id] = FeatureState::running;
        return;
    }
    activeRunIDs_.remove(id);
    feature.stop();
    states_[id] = FeatureState::failed;
}

void FeatureController::reportFailure(const QString& featureID, const QUuid& runID) {
    VellomiraFeature& feature = registered(featureID);
    const auto it = activeRunIDs_.constFind(featureID);
    if (it == activeRunIDs_.cend() || *it != runID) {
        return;
    }
    activeRunIDs_.remove(featureID);
    feature.stop();
    states_[featureID] = FeatureState::failed;
}

void FeatureController::stopAll() {
    for (const auto& feature : registry_.features()) {
        const QString id = feature->descriptor().id;
        activeRunIDs_.remove(id);
        feature->stop();
        states_[id] = FeatureState::disabled;
    }
}

} // namespace vellomira
