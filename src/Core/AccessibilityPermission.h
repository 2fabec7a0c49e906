#pragma once

namespace vellomira {

enum class AccessibilityPermission {
    // Not trusted, and the program never asked.
    notRequested,
    // Not trusted although the program asked at least once.
    denied,
    granted,
};

constexpr AccessibilityPermission accessibilityPermission(bool isTrusted, bool wasRequested) {
    if (isTrusted) {
        return AccessibilityPermission::granted;
    }
    return wasRequested ? AccessibilityPermission::denied : AccessibilityPermission::notRequested;
}

} // namespace vellomira
