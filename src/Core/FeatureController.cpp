#include "Core/FeatureController.h"

#include "Core/FeatureAvailability.h"
#include "Core/UnsavedChanges.h"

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

    // A utility that cannot run on this system is left off whatever its stored flag says: a
    // start could only fail, and a retry with it, while the reason already tells the user why.
    const auto* availability = dynamic_cast<const FeatureAvailability*>(&feature);
    if (!preferences_.isEnabled(id) || (availability && availability->unavailableReason())) {
        stopRun(feature, id);
        states_[id] = FeatureState::disabled;
        return;
    }

    const bool heldBack =
        descriptor.requiresAccessibility && permission != AccessibilityPermission::granted;
    if (heldBack) {
        stopRun(feature, id);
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
        // What an earlier stop could not save went with the feature into this run.
        failedStops_.remove(id);
        return;
    }
    stopRun(feature, id);
    states_[id] = FeatureState::failed;
}

void FeatureController::stopRun(VellomiraFeature& feature, const QString& featureID) {
    const std::optional<QUuid> run = activeRunID(featureID);
    activeRunIDs_.remove(featureID);
    // A feature that cannot save what it holds says so from inside stop(), with the run it is
    // being stopped from; without the run known here that report would be dropped.
    if (run) {
        stoppingRunIDs_.insert(featureID, *run);
    }
    feature.stop();
    stoppingRunIDs_.remove(featureID);
}

void FeatureController::reportFailure(const QString& featureID, const QUuid& runID) {
    VellomiraFeature& feature = registered(featureID);
    const auto stopping = stoppingRunIDs_.constFind(featureID);
    if (stopping != stoppingRunIDs_.cend() && *stopping == runID) {
        failedStops_.insert(featureID);
        return;
    }
    const auto it = activeRunIDs_.constFind(featureID);
    if (it == activeRunIDs_.cend() || *it != runID) {
        return;
    }
    stopRun(feature, featureID);
    states_[featureID] = FeatureState::failed;
}

void FeatureController::stopAll(const QSet<QString>& keeping) {
    for (const auto& feature : registry_.features()) {
        const QString id = feature->descriptor().id;
        if (keeping.contains(id)) {
            continue;
        }
        stopRun(*feature, id);
        states_[id] = FeatureState::disabled;
    }
}

bool FeatureController::hasUnsavedChanges(const QString& featureID) const {
    VellomiraFeature* feature = registry_.feature(featureID);
    if (feature == nullptr) {
        return false;
    }
    // The feature knows best: a later successful save, or a clearing that wrote its history,
    // leaves nothing unsaved whatever its last stop reported.
    if (const auto* unsaved = dynamic_cast<const UnsavedChanges*>(feature)) {
        return unsaved->hasUnsavedChanges();
    }
    return failedStops_.contains(featureID);
}

QStringList FeatureController::saveUnsavedChanges() {
    QStringList stillUnsaved;
    for (const auto& feature : registry_.features()) {
        const QString id = feature->descriptor().id;
        if (!hasUnsavedChanges(id)) {
            continue;
        }
        auto* unsaved = dynamic_cast<UnsavedChanges*>(feature.get());
        if (unsaved != nullptr && !feature->isRunning() && unsaved->saveUnsavedChanges()) {
            failedStops_.remove(id);
            continue;
        }
        stillUnsaved.append(id);
    }
    return stillUnsaved;
}

} // namespace vellomira
