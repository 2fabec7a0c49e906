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

PasteBack::Target PasteBack::current(Target target) const {
    if (target.window &&
        services_.applications->windowProcess(*target.window) != target.processID) {
        target.window.reset();
    }
    return target;
}

bool PasteBack::isInFront(const Target& target) const {
    Applications& applications = *services_.applications;
    if (target.window) {
        return applications.activeWindow() == target.window;
    }
    const std::optional<Applications::Application> front = applications.frontmost();
    return front && front->processID == target.processID;
}

PasteKeystroke PasteBack::keystroke(const Target& target) const {
    const Target now = current(target);
    const std::optional<Applications::WindowClass> window =
        now.window ? services_.applications->windowClassOf(*now.window)
                   : services_.applications->windowClass(now.processID);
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

void PasteBack::pasteInFront(const Target& target, const std::optional<QString>& text,
                             bool concealed, std::function<void(bool)> done) const {
    const qint32 processID = target.processID;
    if (services_.applications->isTerminated(processID)) {
        done(false);
        return;
    }
    const PasteKeystroke chosen = keystroke(target);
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

void PasteBack::paste(Target target, std::optional<QString> text, bool concealed,
                      std::function<void(bool pasted)> done) const {
    Applications& applications = *services_.applications;
    if (applications.isTerminated(target.processID)) {
        done(false);
        return;
    }
    target = current(target);
    const bool inFront = isInFront(target);
    if (inFront && !target.window) {
        pasteInFront(target, text, concealed, std::move(done));
        return;
    }
    const double deadline = services_.clock->uptime() + activationTimeLimit;
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
    if (inFront) {
        // Looked at again after the settle delay: as the panel goes, the window manager may still
        // hand the keyboard to another window of the application (a dialog kept above it).
        waitForFront(target, deadline, std::move(text), concealed, std::move(shared));
        return;
    }
    bringToFront(target, deadline, std::move(text), concealed, std::move(shared));
}

void PasteBack::bringToFront(const Target& target, double deadline, std::optional<QString> text,
                             bool concealed,
                             std::shared_ptr<std::function<void(bool)>> done) const {
    Applications& applications = *services_.applications;
    const bool asked = target.window ? applications.activateWindow(*target.window)
                                     : applications.activate(target.processID);
    if (!asked) {
        (*done)(false);
        return;
    }
    waitForFront(target, deadline, std::move(text), concealed, std::move(done));
}

void PasteBack::waitForFront(const Target& target, double deadline, std::optional<QString> text,
                             bool concealed,
                             std::shared_ptr<std::function<void(bool)>> done) const {
    if (isInFront(target)) {
        const PasteBack self = *this;
        services_.scheduler->schedule(settleDelay, [self, target, deadline, text, concealed, done] {
            if (target.window && !self.isInFront(target)) {
                if (self.services_.clock->uptime() >= deadline) {
                    (*done)(false);
                } else {
                    self.bringToFront(target, deadline, text, concealed, done);
                }
                return;
            }
            self.pasteInFront(target, text, concealed, [done](bool pasted) { (*done)(pasted); });
        });
        return;
    }
    if (services_.clock->uptime() >= deadline ||
        services_.applications->isTerminated(target.processID)) {
        (*done)(false);
        return;
    }
    const PasteBack self = *this;
    services_.scheduler->schedule(pollInterval, [self, target, deadline, text, concealed, done] {
        self.waitForFront(target, deadline, text, concealed, done);
    });
}

} // namespace vellomira
