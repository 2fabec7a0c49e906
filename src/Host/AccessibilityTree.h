#pragma once

#include "Host/AccessibilityElement.h"
#include "Host/AccessibilityError.h"
#include "Host/AccessibilityValue.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vellomira {

// Other applications' accessibility trees: their elements and attributes (roles, focus,
// selection, menus, the URLs of items), the actions of their elements, and notifications of
// their changes. Attribute names, roles, actions and notifications are the platform's own
// texts ("AXRole", "AXPress", "AXFocusedUIElementChanged").
//
// Every call on an element waits for the element's application to answer, at most the
// element's messaging time-out (then it fails with cannotComplete), so calls are made from
// background queues; they may come from any thread. Notifications come on the main thread.
class AccessibilityTree {
public:
    using Reading = std::variant<AccessibilityValue, AccessibilityError>;

    virtual ~AccessibilityTree() = default;

    // The element of an application as a whole: its menu bar, focused window and focused
    // element are attributes of it. Made without asking the application.
    virtual AccessibilityElement application(qint32 processID) = 0;

    // How long later calls on `element` may wait for an answer; 0 goes back to the system's
    // default. Nothing on success.
    virtual std::optional<AccessibilityError>
    setMessagingTimeout(const AccessibilityElement& element, float seconds) = 0;

    virtual Reading attribute(const AccessibilityElement& element, const QString& name) = 0;

    // Nothing when the application reported the action done.
    virtual std::optional<AccessibilityError> performAction(const AccessibilityElement& element,
                                                            const QString& action) = 0;

    // Watches one application. Destroying it stops its notifications.
    class Observer {
    public:
        virtual ~Observer() = default;
        // Asks for `notification` of `element` and of everything inside it (the application
        // element stands for the whole application). Nothing on success.
        virtual std::optional<AccessibilityError> add(const AccessibilityElement& element,
                                                      const QString& notification) = 0;
    };
    // The element the notification is about, and its name.
    using NotificationCallback =
        std::function<void(const AccessibilityElement& element, const QString& notification)>;

    // An observer of the application with this process; nothing when none can be made (no
    // such process, no permission). Main thread only.
    virtual std::unique_ptr<Observer> observe(qint32 processID, NotificationCallback callback) = 0;
};

} // namespace vellomira
