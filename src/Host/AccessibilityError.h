#pragma once

namespace vellomira {

// Why an accessibility call gave nothing.
enum class AccessibilityError {
    // The call failed for a reason the application did not tell.
    failure,
    // The program may not use the accessibility interface (no permission).
    apiDisabled,
    // The element no longer exists, or its application has quit.
    invalidElement,
    // The application did not answer within the messaging time-out, or is busy.
    cannotComplete,
    attributeUnsupported,
    actionUnsupported,
    // The element has the attribute but no value for it now.
    noValue,
};

} // namespace vellomira
