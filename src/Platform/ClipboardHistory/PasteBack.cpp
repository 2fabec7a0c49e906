#include "Platform/ClipboardHistory/PasteBack.h"

#include "Host/Applications.h"
#include "Host/Clock.h"
#include "Host/InputEventPoster.h"
#include "Host/PrimarySelection.h"
#include "Host/Scheduler.h"
#include "Platform/ClipboardHistory/ClipboardPasteMarker.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"

namespace vellomira {

namespace {

bool isFrontmost(Applications& applications, qint32 processID) {
    const std::optional<Applications::Application> front = applications.frontmost();
    return front && front->processID == processID;
}

std::uint64_t pasteEventFlags(int modifiers) {
    std::uint64_t flags = 0;
    if ((modifiers & 1) != 0) {
        flags |= InputEventFlags::command;
    }
    if ((modifiers & 2) != 0) {
        flags |= InputEventFlags::alternate;
    }
    if ((modifiers & 4) != 0) {
        flags |= InputEventFlags::control;
    }
    if ((modifiers & 8) != 0) {
        flags |= InputEventFlags::shift;
    }
    return flags;
}

} // namespace

PasteKeystroke PasteBack::keystroke(qint32 processID) const {
    const std::optional<Applications::WindowClass> window =
        services_.applications->windowClass(processID);
    return window
               ? PasteKeystroke::forWindow(window->instance, window->className, window->isTerminal)
               : PasteKeystroke::standard();
}

bool PasteBack::postPaste(qint32 processID, const PasteKeystroke& keystroke) const {
    // Looked up for every paste, so a change of layout between two pastes is followed.
    const quint16 keyCode = keystroke.key == PasteKeystroke::Key::insert
                                ? insertKeyCode
                                : KeyboardLayout::keyCode(*services_.keyboardLayout,
                                                          QStringLiteral("v"), fallbackKeyCode);
    InputEvent event;
    event.type = InputEventType::keyDown;
    event.keyCode = keyCode;
    // Exactly the keystroke's modifiers, whatever the user still holds.
    event.flags = pasteEventFlags(keystroke.modifiers);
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

void PasteBack::pasteInFront(qint32 processID, const std::optional<QString>& text, bool concealed,
                             std::function<void(bool)> done) const {
    if (services_.applications->isTerminated(processID)) {
        done(false);
        return;
    }
    const PasteKeystroke chosen = keystroke(processID);
    if (chosen.source == PasteKeystroke::Source::clipboard) {
        done(postPaste(processID, chosen));
        return;
    }
    if (!text || !services_.primary) {
        done(false);
        return;
    }
    const PasteBack self = *this;
    services_.primary->lend(
        *text, concealed, processID, [self, processID, chosen, done = std::move(done)](bool ready) {
            if (!ready) {
                done(false);
                return;
            }
            const bool pasted = !self.services_.applications->isTerminated(processID) &&
                                self.postPaste(processID, chosen);
            if (!pasted) {
                // No paste will take the text: it is not left where others could read it.
                self.services_.primary->endLending();
            }
            done(pasted);
        });
}

void PasteBack::paste(qint32 processID, std::optional<QString> text, bool concealed,
                      std::function<void(bool pasted)> done) const {
    Applications& applications = *services_.applications;
    if (applications.isTerminated(processID)) {
        done(false);
        return;
    }
    if (isFrontmost(applications, processID)) {
        pasteInFront(processID, text, concealed, std::move(done));
        return;
    }
    if (!applications.activate(processID)) {
        done(false);
        return;
    }
    const double deadline = services_.clock->uptime() + activationTimeLimit;
    waitForFront(processID, deadline, std::move(text), concealed,
                 std::make_shared<std::function<void(bool)>>(std::move(done)));
}

void PasteBack::waitForFront(qint32 processID, double deadline, std::optional<QString> text,
                             bool concealed,
                             std::shared_ptr<std::function<void(bool)>> done) const {
    Applications& applications = *services_.applications;
    if (isFrontmost(applications, processID)) {
        const PasteBack self = *this;
        services_.scheduler->schedule(settleDelay, [self, processID, text, concealed, done] {
            self.pasteInFront(processID, text, concealed, [done](bool pasted) { (*done)(pasted); });
        });
        return;
    }
    if (services_.clock->uptime() >= deadline || applications.isTerminated(processID)) {
        (*done)(false);
        return;
    }
    const PasteBack self = *this;
    services_.scheduler->schedule(pollInterval, [self, processID, deadline, text, concealed, done] {
        self.waitForFront(processID, deadline, text, concealed, done);
    });
}

} // namespace vellomira
