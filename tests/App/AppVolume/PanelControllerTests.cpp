#include "App/AppVolume/PanelFixture.h"
#include "Host/InputEvent.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira::test {
namespace {

using Screen = Screens::Screen;

TEST_F(PanelTest, OpeningPlacesThePanelAtTheTopRightOfTheScreenUnderThePointer) {
    launch();
    // Two screens side by side; the pointer on their shared edge belongs to the first listed.
    screens->setScreens({{DesktopRect{0, 0, 1440, 900}, DesktopRect{0, 0, 1440, 875}},
                         {DesktopRect{1440, 0, 1920, 1080}, DesktopRect{1440, 40, 1920, 1040}}});
    screens->movePointer(1440, 500);
    open();
    ASSERT_TRUE(controller->isOpen());
    window->contentHeight = 300;
    EXPECT_EQ(window->frame(), (DesktopRect{1440 - 12 - 360, 875 - 12 - 300, 360, 300}));

    controller->hide();
    screens->movePointer(2000, 500);
    open();
    EXPECT_EQ(window->frame(), (DesktopRect{3360 - 12 - 360, 1080 - 12 - 300, 360, 300}));
}

TEST_F(PanelTest, WithoutAScreenUnderThePointerThePanelOpensOnTheMainScreenOrNotAtAll) {
    launch();
    screens->movePointer(-500, -500);
    open();
    ASSERT_TRUE(controller->isOpen());
    EXPECT_EQ(window->frame().x, 1440 - 12 - 360);
    controller->hide();

    screens->setHasMainScreen(false);
    open();
    EXPECT_FALSE(controller->isOpen());
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(feature->isObserving());
}

TEST_F(PanelTest, TheHeightFollowsTheContentUpToSixTenthsOfTheScreenAndNeverCapsBelow200) {
    launch();
    struct Case {
        double visibleHeight;
        double content;
        double height;
    };
    for (const Case& c : std::vector<Case>{{1000, 150, 150}, {1000, 900, 600}, {300, 900, 200}}) {
        SCOPED_TRACE(c.content);
        screens->setScreens(
            {{DesktopRect{0, 0, 1440, c.visibleHeight}, DesktopRect{0, 0, 1440, c.visibleHeight}}});
        screens->movePointer(10, 10);
        controller->show();
        window->contentHeight = c.content;
        controller->contentSizeChanged();
        host.settle();
        EXPECT_EQ(window->frame().height, c.height);
        EXPECT_EQ(window->frame().width, 360);
        controller->hide();
    }
}

TEST_F(PanelTest, OnAScreenSmallerThanThePanelItStaysWithinTheVisibleFrame) {
    launch();
    // Narrower than the panel and its margin, and shorter than its least height.
    screens->setScreens({{DesktopRect{0, 0, 320, 200}, DesktopRect{0, 20, 320, 160}}});
    screens->movePointer(10, 10);
    controller->show();
    window->contentHeight = 400;
    controller->contentSizeChanged();
    host.settle();
    EXPECT_EQ(window->frame(), (DesktopRect{0, 20, 320, 160}));
}

TEST_F(PanelTest, AReFitRunsAfterTheLayoutPassAndOnlyWhenTheFrameChanges) {
    launch();
    open();
    const int sets = window->frameSets;
    window->contentHeight = 420;
    controller->contentSizeChanged();
    // Posted, not run inside the pass that asked.
    EXPECT_EQ(window->frameSets, sets);
    host.settle();
    EXPECT_EQ(window->frameSets, sets + 1);
    EXPECT_EQ(window->frame().height, 420);

    controller->contentSizeChanged();
    host.settle();
    EXPECT_EQ(window->frameSets, sets + 1);

    // A change that comes as the panel closes fits nothing.
    window->contentHeight = 100;
    controller->contentSizeChanged();
    controller->hide();
    host.settle();
    EXPECT_EQ(window->frame().height, 420);
    window->contentHeight = 0;
    controller->show();
    EXPECT_EQ(window->frame().height, 420);
}

TEST_F(PanelTest, ShowingAnOpenPanelDoesNothing) {
    launch();
    open();
    model().perform(AppVolumeCommand::selectNext);
    ASSERT_TRUE(model().list().selectedID());
    window->contentHeight = 500;
    controller->show();
    EXPECT_EQ(window->presents, 1);
    EXPECT_EQ(window->appearances, 1);
    EXPECT_NE(window->frame().height, 500);
    // No second activation: the selection stays.
    EXPECT_TRUE(model().list().selectedID());
}

TEST_F(PanelTest, ReducedMotionShowsThePanelWithoutTheOpeningAnimation) {
    launch();
    reduceMotion = true;
    open();
    EXPECT_EQ(window->presents, 1);
    EXPECT_EQ(window->appearances, 0);
}

TEST_F(PanelTest, LosingTheKeyboardClosesThePanelAsEscapeDoes) {
    launch();
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape);
        open();
        ASSERT_TRUE(feature->isObserving());
        model().toggleInspector(speakers);
        model().toggleEqualizer(player);
        model().chooseInputs(true);
        model().toggleInspector(microphone);
        host.settle();
        ASSERT_TRUE(feature->deviceInfo().contains(microphone));
        if (byEscape) {
            EXPECT_TRUE(key(53));
        } else {
            controller->windowKeyboardChanged(KeyboardFocusChange::gained);
            controller->windowKeyboardChanged(KeyboardFocusChange::lost);
        }
        EXPECT_FALSE(controller->isOpen());
        EXPECT_FALSE(window->visible);
        EXPECT_FALSE(model().inspectorID());
        EXPECT_FALSE(feature->isObserving());
        EXPECT_TRUE(feature->deviceInfo().isEmpty());
        // Left for the next opening to reset.
        EXPECT_EQ(model().equalizerID(), player);
        EXPECT_TRUE(model().showsInputs());
        // Hiding a closed panel changes nothing.
        const int outs = window->orderOuts;
        controller->hide();
        EXPECT_EQ(window->orderOuts, outs);
    }
}

// What the desktop does with the keyboard as the panel opens and while it is open, with ten
// minutes between each step: the panel closes when the keyboard leaves it, never because a step
// was slow.
TEST_F(PanelTest, OnlyTheKeyboardLeavingThePanelClosesIt) {
    using Change = KeyboardFocusChange;
    struct Case {
        const char* name;
        std::vector<Change> changes;
        bool staysOpen;
    };
    const std::vector<Case> cases{
        // From the program's main window, or from one that is slow to give the keyboard up.
        {"the window manager moves the keyboard late", {Change::gained}, true},
        // A global hot key, the panel's own open menu.
        {"a key grab", {Change::gained, Change::grabbed, Change::gained}, true},
        {"a key grab never released yet", {Change::gained, Change::grabbed}, true},
        // The loss that ended the panel's last showing, read after it opened again.
        {"the last showing's loss told late", {Change::lost, Change::gained}, true},
        {"a click on another window", {Change::gained, Change::lost}, false},
        {"another window taken during a grab",
         {Change::gained, Change::grabbed, Change::lost},
         false},
    };
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        host.advance(600);
        for (const Change change : c.changes) {
            controller->windowKeyboardChanged(change);
            host.advance(600);
        }
        EXPECT_EQ(controller->isOpen(), c.staysOpen);
        EXPECT_EQ(window->visible, c.staysOpen);
        EXPECT_EQ(feature->isObserving(), c.staysOpen);
        controller->hide();
    }

    // What the desktop tells after the panel closed changes nothing, and the next opening
    // starts afresh.
    open();
    controller->windowKeyboardChanged(Change::gained);
    EXPECT_TRUE(key(53));
    controller->windowKeyboardChanged(Change::lost);
    const int outs = window->orderOuts;
    open();
    controller->windowKeyboardChanged(Change::lost);
    EXPECT_TRUE(controller->isOpen());
    EXPECT_EQ(window->orderOuts, outs);
}

TEST_F(PanelTest, ClosingDeclinesAPendingExplanation) {
    start();
    play(101, player, QStringLiteral("Player"));
    makeController();
    open();
    feature->setPercent(40, player);
    ASSERT_EQ(feature->permission().state().kind(), AppVolumePermission::State::Kind::explaining);
    EXPECT_TRUE(key(53));
    EXPECT_EQ(feature->permission().state().kind(), AppVolumePermission::State::Kind::ready);
    EXPECT_FALSE(feature->permission().hasSeenExplanation());
}

TEST_F(PanelTest,
       TheSettingsButtonClosesThePanelFirstAndStillOpensTheSettingsOnceTheControllerIsGone) {
    launch();
    QStringList events;
    controller->setOnOpenSettings([&] {
        events << (controller && controller->isOpen() ? QStringLiteral("open")
                                                      : QStringLiteral("closed"));
    });
    open();
    const std::function<void()> openSettings = model().onOpenSettings;
    openSettings();
    EXPECT_EQ(events, QStringList{QStringLiteral("closed")});
    controller.reset();
    openSettings();
    EXPECT_EQ(events.size(), 2);
}

struct KeyCase {
    const char* name;
    quint16 code;
    const char* text;
    quint64 flags;
    bool textField;
    bool fullKeyboardAccess;
    bool handled;
};

class PanelKeyTest : public PanelTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PanelKeyTest, KeysBecomeCommandsOnlyWithoutModifiersAndOutsideTheNameField) {
    const KeyCase& c = GetParam();
    launch();
    open();
    model().perform(AppVolumeCommand::selectNext);
    fullKeyboardAccess = c.fullKeyboardAccess;
    const AppVolumeLevel before = feature->level(*model().list().selectedID());
    EXPECT_EQ(key(c.code, QString::fromUtf8(c.text), c.flags, c.textField), c.handled);
    if (!c.handled) {
        EXPECT_EQ(feature->level(*model().list().selectedID()), before);
        EXPECT_TRUE(controller->isOpen());
        EXPECT_FALSE(model().showsInputs());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PanelKeyTest,
    ::testing::Values(KeyCase{"Escape", 53, "", 0, false, false, true},
                      KeyCase{"Tab", 48, "\t", 0, false, false, true},
                      KeyCase{"TabWithFullKeyboardAccess", 48, "\t", 0, false, true, false},
                      KeyCase{"Down", 125, "", 0, false, false, true},
                      KeyCase{"Right", 124, "", 0, false, false, true},
                      KeyCase{"LowerM", 46, "m", 0, false, false, true},
                      KeyCase{"UpperM", 46, "M", 0, false, false, true},
                      KeyCase{"ShiftM", 46, "M", InputEventFlags::shift, false, false, false},
                      KeyCase{"CommandM", 46, "m", InputEventFlags::command, false, false, false},
                      KeyCase{"OptionLeft", 123, "", InputEventFlags::alternate, false, false,
                              false},
                      KeyCase{"Return", 36, "", 0, false, false, false},
                      KeyCase{"Space", 49, " ", 0, false, false, false},
                      KeyCase{"RightInNameField", 124, "", 0, true, false, false},
                      KeyCase{"EscapeInNameField", 53, "", 0, true, false, false},
                      KeyCase{"MInNameField", 46, "m", 0, true, false, false},
                      KeyCase{"TabInNameField", 48, "\t", 0, true, false, false}),
    CaseName());

} // namespace
} // namespace vellomira::test
