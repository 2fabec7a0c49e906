#pragma once

namespace vellomira {

enum class FeatureState {
    // Switched off, stopped by stopAll(), or not reconciled yet.
    disabled,
    // Switched on but held back: it needs Accessibility and the permission is not granted.
    requiresAccessibility,
    running,
    // Switched on, but its start failed or it lost its service during its current run. It is
    // not restarted until the user switches it, a reconcile finds it off, or stopAll().
    failed,
};

} // namespace vellomira
