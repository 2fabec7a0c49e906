#pragma once

#include "App/AppVolume/VolumePanelController.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemoryScreens.h"
#include "Platform/AppVolume/MixerTestFixture.h"

#include <memory>

namespace vellomira::test {

// The mixer panel's window as the controller sees it, recording what it is asked.
class FakeVolumePanelWindow final : public VolumePanelWindow {
public:
    bool isVisible() const override { return visible; }
    DesktopRect frame() const override { return frame_; }
    void setFrame(const DesktopRect& frame) override {
        frame_ = frame;
        ++frameSets;
    }
    double fittingHeight() override { return contentHeight; }
    void present() override {
        visible = true;
        ++presents;
    }
    void appear() override { ++appearances; }
    void orderOut() override {
        visible = false;
        ++orderOuts;
    }

    bool visible = false;
    double contentHeight = 300;
    int frameSets = 0;
    int presents = 0;
    int appearances = 0;
    int orderOuts = 0;

private:
    DesktopRect frame_{0, 0, 360, 200};
};

// A running mixer over the in-memory host, with a second output and a microphone, two players,
// and the panel's controller over a recording window on one screen.
struct PanelTest : MixerTest {
    static inline const QString microphone = QStringLiteral("microphone");

    std::shared_ptr<MemoryScreens> screens = std::make_shared<MemoryScreens>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    bool reduceMotion = false;
    bool fullKeyboardAccess = false;
    FakeVolumePanelWindow* window = nullptr;
    std::unique_ptr<VolumePanelController> controller;

    PanelTest() {
        host.audio->addDevice(AudioSystem::Direction::output,
                              MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
        host.audio->addDevice(AudioSystem::Direction::input,
                              MemoryMixerHost::device(microphone, QStringLiteral("Micrófono")));
        host.audio->changeDefault(AudioSystem::Direction::input, microphone);
        screens->setScreens({{DesktopRect{0, 0, 1440, 900}, DesktopRect{0, 0, 1440, 875}}});
        screens->movePointer(700, 450);
    }

    // The mixer runs with the explanation accepted before, two applications play, and the
    // controller exists.
    void launch(bool withPlayers = true) {
        explained();
        start();
        if (withPlayers) {
            play(101, player, QStringLiteral("Player"));
            play(102, browser, QStringLiteral("Browser"));
        }
        makeController();
    }

    void makeController() {
        VolumePanelHosts hosts;
        hosts.scheduler = host.scheduler;
        hosts.screens = screens;
        hosts.pasteboard = pasteboard;
        hosts.reduceMotion = [this] { return reduceMotion; };
        hosts.fullKeyboardAccess = [this] { return fullKeyboardAccess; };
        controller = std::make_unique<VolumePanelController>(
            *feature, hosts, [this](VolumePanelController&) {
                auto made = std::make_unique<FakeVolumePanelWindow>();
                window = made.get();
                return made;
            });
    }

    VolumePanelModel& model() { return controller->model(); }

    // The panel opens and its first reading of what plays comes in.
    void open() {
        controller->show();
        host.settle();
    }

    // A key as the window hands it over: the macOS key code and the text typed without
    // modifiers.
    bool key(quint16 code, const QString& text = {}, quint64 flags = 0, bool textField = false) {
        PanelKeyEvent event;
        event.keyCode = code;
        event.flags = flags;
        event.characters = text;
        event.charactersIgnoringModifiers = text.toLower();
        return controller->handleKey(event, textField);
    }
};

} // namespace vellomira::test
