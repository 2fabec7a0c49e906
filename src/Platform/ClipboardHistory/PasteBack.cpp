#include "Platform/ClipboardHistory/PasteBack.h"

#include "Host/Applications.h"
#include "Host/Clock.h"
#include "Host/InputEventPoster.h"
#include "Host/Scheduler.h"
#include "Platform/ClipboardHistory/ClipboardPasteMarker.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"

namespace vellomira {

namespace {

bool isFrontmost(Applications& applications, qint32 processID) {
    const std::optional<Applications::Application> front = applications.frontmost();
    return front && front->processID == processID;
}

} // namespace

bool PasteBack::postPaste(qint32 processID) const {
    // Looked up for every paste, so a change of layout between two pastes is followed.
    const quint16 keyCode =
        KeyboardLayout::keyCode(*services_.keyboardLayout, QStringLiteral("v"), fallbackKeyCode);
    InputEvent event;
    event.type = InputEventType::keyDown;
    event.keyCode = keyCode;
    // Exactly ⌘, whatever the user still holds.
    event.flags = InputEventFlags::command;
    event.marker = ClipboardPasteMarker::value;
    event.targetProcessID = processID;
    event.timestamp = services_.clock->uptime();
    if (!services_.poster->post(event)) {
        return false;
    }
    event.type = InputEventType::keyUp;
    event.timestamp = services_.clock->uptime();
    return services_.poster->post(event);
}

void PasteBack::paste(qint32 processID, std::function<void(bool pasted)> done) const {
    Applications& applications = *services_.applications;
    if (applications.isTerminated(processID)) {
        done(false);
        return;
    }
    if (isFrontmost(applications, processID)) {
        done(!applications.isTerminated(processID) && postPaste(processID));
        return;
    }
    if (!applications.activate(processID)) {
        done(false);
        return;
    }
    const double deadline = services_.clock->uptime() + activationTimeLimit;
    waitForFront(processID, deadline, std::make_shared<std::function<void(bool)>>(std::move(done)));
}

void PasteBack::waitForFront(qint32 processID, double deadline,
                             std::shared_ptr<std::function<void(bool)>> done) const {
    Applications& applications = *services_.applications;
    if (isFrontmost(applications, processID)) {
        const PasteBack self = *this;
        services_.scheduler->schedule(settleDelay, [self, processID, done] {
            (*done)(!self.services_.applications->isTerminated(processID) &&
                    self.postPaste(processID));
        });
        return;
    }
    if (services_.clock->uptime() >= deadline || applications.isTerminated(processID)) {
        (*done)(false);
        return;
    }
    const PasteBack self = *this;
    services_.scheduler->schedule(pollInterval, [self, processID, deadline, done] {
        self.waitForFront(processID, deadline, done);
    });
}

} // namespace vellomira
