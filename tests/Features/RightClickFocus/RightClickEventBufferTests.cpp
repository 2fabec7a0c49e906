#include "Features/RightClickFocus/RightClickEventBuffer.h"

#include "Features/RightClickFocus/RightClickReleaseDrain.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <vector>

namespace vellomira {
namespace {

using StateKind = RightClickStateMachine::State::Kind;
constexpr std::int64_t replayTag = RightClickEventSnapshot::replayTag;

InputEvent mouse(InputEventType type, double x, double y, double timestamp = 1000.0) {
    InputEvent event;
    event.type = type;
    event.location = {x, y};
    event.flags = InputEventFlags::control;
    event.clickState = 1;
    event.pressure = type == InputEventType::rightMouseUp ? 0.0 : 1.0;
    event.timestamp = timestamp;
    event.targetProcessID = 77;
    return event;
}

InputEvent press(double x = 10, double y = 20) {
    return mouse(InputEventType::rightMouseDown, x, y);
}
InputEvent drag(double x, double y = 20) {
    return mouse(InputEventType::rightMouseDragged, x, y);
}
InputEvent release(double x = 15, double y = 20) {
    return mouse(InputEventType::rightMouseUp, x, y);
}

InputEvent marked(InputEvent event) {
    event.marker = replayTag;
    return event;
}

// Starts a gesture over an eligible window and answers its transaction.
QUuid startGesture(RightClickEventBuffer& buffer, const InputEvent& down = press()) {
    const RightClickBufferedOutput output = buffer.receive(down, true);
    EXPECT_TRUE(output.suppressOriginal);
    EXPECT_TRUE(output.focusRequest);
    return output.focusRequest.value_or(QUuid());
}

void expectEmpty(const RightClickEventBuffer& buffer) {
    EXPECT_EQ(buffer.state().kind, StateKind::idle);
    EXPECT_FALSE(buffer.down());
    EXPECT_FALSE(buffer.up());
    EXPECT_TRUE(buffer.pendingDrags().empty());
    EXPECT_FALSE(buffer.lastDelivered());
}

RightClickBufferedOutput suppressed(std::vector<InputEvent> replays = {}) {
    RightClickBufferedOutput output;
    output.suppressOriginal = true;
    output.replays = std::move(replays);
    return output;
}

const RightClickBufferedOutput passed;

TEST(RightClickEventBufferTest, ClickReleasedBeforeFocusReplaysPressDragsAndRelease) {
    RightClickEventBuffer buffer;
    const QUuid id = startGesture(buffer);
    EXPECT_EQ(buffer.receive(drag(11), true), suppressed());
    EXPECT_EQ(buffer.receive(drag(12), true), suppressed());
    EXPECT_EQ(buffer.receive(release(), true), suppressed());
    // After the release nothing is dragged any more: such drags are never replayed.
    EXPECT_EQ(buffer.receive(drag(13), true), suppressed());

    const RightClickBufferedOutput output = buffer.resolve(id, true);
    EXPECT_EQ(output.replays, (std::vector<InputEvent>{marked(press()), marked(drag(11)),
                                                       marked(drag(12)), marked(release())}));
    EXPECT_FALSE(output.suppressOriginal);
    EXPECT_FALSE(output.copyFailed);
    expectEmpty(buffer);
}

TEST(RightClickEventBufferTest, PressConfirmedWhileHeldThenDragsFollowOneByOne) {
    RightClickEventBuffer buffer;
    const QUuid id = startGesture(buffer);
    buffer.receive(drag(11), true);
    EXPECT_EQ(buffer.resolve(id, true).replays,
              (std::vector<InputEvent>{marked(press()), marked(drag(11))}));
    EXPECT_EQ(buffer.state().kind, StateKind::pressed);
    EXPECT_EQ(buffer.lastDelivered(), marked(drag(11)));
    EXPECT_TRUE(buffer.pendingDrags().empty());

    EXPECT_EQ(buffer.receive(drag(14), true), suppressed({marked(drag(14))}));
    EXPECT_EQ(buffer.lastDelivered(), marked(drag(14)));

    EXPECT_EQ(buffer.receive(release(16), true), suppressed({marked(release(16))}));
    expectEmpty(buffer);
}

TEST(RightClickEventBufferTest, TooManyDragsGiveTheGestureUp) {
    RightClickEventBuffer buffer;
    startGesture(buffer);
    for (std::size_t i = 0; i < RightClickEventBuffer::maximumPendingDrags; ++i) {
        ASSERT_EQ(buffer.receive(drag(static_cast<double>(i)), true), suppressed());
    }
    EXPECT_EQ(buffer.pendingDrags().size(), RightClickEventBuffer::maximumPendingDrags);

    EXPECT_EQ(buffer.receive(drag(999), true), suppressed());
    EXPECT_EQ(buffer.state().kind, StateKind::discarding);
    EXPECT_TRUE(buffer.pendingDrags().empty());
    EXPECT_FALSE(buffer.down());

    EXPECT_EQ(buffer.receive(drag(1000), true), suppressed());
    EXPECT_EQ(buffer.receive(release(), true), suppressed());
    expectEmpty(buffer);
}

TEST(RightClickEventBufferTest, RefusedFocusSwallowsTheRestOfTheGesture) {
    RightClickEventBuffer buffer;
    const QUuid id = startGesture(buffer);
    buffer.receive(drag(11), true);
    EXPECT_EQ(buffer.resolve(id, false), passed);
    EXPECT_EQ(buffer.state().kind, StateKind::discarding);
    EXPECT_EQ(buffer.receive(drag(12), true), suppressed());
    EXPECT_EQ(buffer.receive(press(), true), suppressed());
    EXPECT_EQ(buffer.receive(release(), true), suppressed());
    expectEmpty(buffer);
}

TEST(RightClickEventBufferTest, StaleFocusResultChangesNothing) {
    RightClickEventBuffer buffer;
    const QUuid id = startGesture(buffer);
    EXPECT_EQ(buffer.resolve(QUuid::createUuid(), true), passed);
    EXPECT_EQ(buffer.state(), RightClickStateMachine::State::awaitingFocus(id));
    EXPECT_TRUE(buffer.down());
}

TEST(RightClickEventBufferTest, CancelKeepsAReplayedPressThatIsDown) {
    RightClickEventBuffer buffer;
    const QUuid id = startGesture(buffer);
    buffer.resolve(id, true);
    buffer.cancel();
    EXPECT_EQ(buffer.state().kind, StateKind::pressed);
    EXPECT_EQ(buffer.lastDelivered(), marked(press()));
    EXPECT_EQ(buffer.receive(release(), true), suppressed({marked(release())}));
}

TEST(RightClickEventBufferTest, CancelWhileWaitingDropsWhatWasHeld) {
    RightClickEventBuffer buffer;
    startGesture(buffer);
    buffer.receive(drag(11), true);
    buffer.cancel();
    EXPECT_EQ(buffer.state().kind, StateKind::discarding);
    EXPECT_FALSE(buffer.down());
    EXPECT_TRUE(buffer.pendingDrags().empty());
}

TEST(RightClickEventBufferTest, NewPressAfterAnUnresolvedClickReplacesIt) {
    RightClickEventBuffer buffer;
    const QUuid first = startGesture(buffer);
    buffer.receive(drag(11), true);
    buffer.receive(release(), true);
    const QUuid second = startGesture(buffer, press(50, 60));
    EXPECT_NE(first, second);
    EXPECT_FALSE(buffer.up());
    EXPECT_TRUE(buffer.pendingDrags().empty());
    EXPECT_EQ(buffer.resolve(second, true).replays, std::vector<InputEvent>{marked(press(50, 60))});
}

enum class Start { idle, awaitingFocus, pressed, discarding };

void bringTo(RightClickEventBuffer& buffer, Start start) {
    if (start == Start::idle) {
        return;
    }
    const QUuid id = startGesture(buffer);
    if (start == Start::pressed) {
        buffer.resolve(id, true);
    } else if (start == Start::discarding) {
        buffer.resolve(id, false);
    }
}

struct StartCase {
    const char* name;
    Start start;
};

class RightClickEventBufferStateTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(RightClickEventBufferStateTest, OwnReplaysPassUntouched) {
    RightClickEventBuffer buffer;
    bringTo(buffer, GetParam().start);
    const RightClickStateMachine::State state = buffer.state();
    const auto down = buffer.down();
    const auto lastDelivered = buffer.lastDelivered();
    for (const InputEvent& event : {press(1, 1), drag(2), release(3, 3)}) {
        EXPECT_EQ(buffer.receive(marked(event), true), passed);
    }
    EXPECT_EQ(buffer.state(), state);
    EXPECT_EQ(buffer.down().has_value(), down.has_value());
    EXPECT_FALSE(buffer.up());
    EXPECT_TRUE(buffer.pendingDrags().empty());
    EXPECT_EQ(buffer.lastDelivered(), lastDelivered);
}

// A press or release whose snapshot can not be made passes when no gesture is held, and is
// swallowed and reported otherwise, leaving the machine as it was.
TEST_P(RightClickEventBufferStateTest, EventWithoutSnapshot) {
    RightClickEventBuffer::Copying copying;
    bool failing = false;
    copying.snapshot = [&failing](const InputEvent& event) {
        return failing ? std::nullopt : RightClickEventSnapshot::make(event);
    };
    RightClickEventBuffer buffer(copying);
    bringTo(buffer, GetParam().start);
    const RightClickStateMachine::State state = buffer.state();
    failing = true;
    for (const InputEvent& event : {press(), release()}) {
        const RightClickBufferedOutput output = buffer.receive(event, true);
        if (GetParam().start == Start::idle) {
            EXPECT_EQ(output, passed);
        } else {
            EXPECT_TRUE(output.suppressOriginal);
            EXPECT_TRUE(output.copyFailed);
            EXPECT_TRUE(output.replays.empty());
        }
        EXPECT_EQ(buffer.state(), state);
    }
}

TEST_P(RightClickEventBufferStateTest, OtherEventsPass) {
    RightClickEventBuffer buffer;
    bringTo(buffer, GetParam().start);
    for (const InputEventType type : {InputEventType::leftMouseDown, InputEventType::mouseMoved,
                                      InputEventType::keyDown, InputEventType::otherMouseDragged}) {
        EXPECT_EQ(buffer.receive(mouse(type, 1, 1), true), passed);
    }
}

INSTANTIATE_TEST_SUITE_P(States, RightClickEventBufferStateTest,
                         ::testing::Values(StartCase{"Idle", Start::idle},
                                           StartCase{"AwaitingFocus", Start::awaitingFocus},
                                           StartCase{"Pressed", Start::pressed},
                                           StartCase{"Discarding", Start::discarding}),
                         test::CaseName());

TEST(RightClickEventBufferTest, DragWithoutAGesturePasses) {
    RightClickEventBuffer buffer;
    EXPECT_EQ(buffer.receive(drag(1), true), passed);
    EXPECT_EQ(buffer.receive(release(), true), passed);
    EXPECT_EQ(buffer.receive(press(), false), passed);
    expectEmpty(buffer);
}

TEST(RightClickEventBufferTest, FailedReplayCopyRollsTheMachineBack) {
    RightClickEventBuffer::Copying copying;
    bool failing = true;
    copying.prepareReplay = [&failing](const RightClickEventSnapshot& snapshot) {
        return failing ? std::nullopt : snapshot.makeReplay();
    };
    RightClickEventBuffer buffer(copying);
    const QUuid id = startGesture(buffer);
    buffer.receive(drag(11), true);

    const RightClickBufferedOutput failed = buffer.resolve(id, true);
    EXPECT_TRUE(failed.copyFailed);
    EXPECT_TRUE(failed.replays.empty());
    EXPECT_EQ(buffer.state(), RightClickStateMachine::State::awaitingFocus(id));
    EXPECT_EQ(buffer.pendingDrags().size(), 1u);
    EXPECT_FALSE(buffer.lastDelivered());

    failing = false;
    EXPECT_EQ(buffer.resolve(id, true).replays,
              (std::vector<InputEvent>{marked(press()), marked(drag(11))}));
}

TEST(RightClickEventBufferTest, FailedReleaseCopyKeepsThePressDown) {
    RightClickEventBuffer::Copying copying;
    copying.prepareReplay = [](const RightClickEventSnapshot& snapshot) {
        return snapshot.input().kind == RightClickEvent::Kind::up ? std::nullopt
                                                                  : snapshot.makeReplay();
    };
    RightClickEventBuffer buffer(copying);
    const QUuid id = startGesture(buffer);
    buffer.resolve(id, true);

    const RightClickBufferedOutput output = buffer.receive(release(), true);
    EXPECT_TRUE(output.suppressOriginal);
    EXPECT_TRUE(output.copyFailed);
    EXPECT_TRUE(output.replays.empty());
    EXPECT_EQ(buffer.state(), RightClickStateMachine::State::pressed(id));
    // So the feature can still release the press it replayed.
    EXPECT_TRUE(buffer.emergencyRelease(2000.0));
}

TEST(RightClickEventBufferTest, FailedDragCopyIsReported) {
    RightClickEventBuffer::Copying copying;
    copying.copyForReplay = [](const InputEvent&) { return std::optional<InputEvent>(); };
    RightClickEventBuffer buffer(copying);
    const QUuid id = startGesture(buffer);
    const RightClickBufferedOutput waiting = buffer.receive(drag(11), true);
    EXPECT_TRUE(waiting.suppressOriginal);
    EXPECT_TRUE(waiting.copyFailed);
    EXPECT_TRUE(buffer.pendingDrags().empty());
    buffer.resolve(id, true);
    const RightClickBufferedOutput pressed = buffer.receive(drag(12), true);
    EXPECT_TRUE(pressed.copyFailed);
    EXPECT_TRUE(pressed.replays.empty());
}

TEST(RightClickEventBufferTest, EmergencyReleaseEndsAReplayedPress) {
    RightClickEventBuffer buffer;
    const QUuid id = startGesture(buffer);
    buffer.resolve(id, true);
    buffer.receive(drag(42, 43), true);

    const std::optional<InputEvent> up = buffer.emergencyRelease(2000.5);
    ASSERT_TRUE(up);
    InputEvent expected = marked(drag(42, 43));
    expected.type = InputEventType::rightMouseUp;
    expected.pressure = 0.0;
    expected.timestamp = 2000.5;
    EXPECT_EQ(*up, expected);
    expectEmpty(buffer);
    EXPECT_FALSE(buffer.emergencyRelease(2001.0));
}

TEST(RightClickEventBufferTest, NoEmergencyReleaseOutsideAReplayedPress) {
    for (const Start start : {Start::idle, Start::awaitingFocus, Start::discarding}) {
        RightClickEventBuffer buffer;
        bringTo(buffer, start);
        const RightClickStateMachine::State state = buffer.state();
        EXPECT_FALSE(buffer.emergencyRelease(2000.0));
        EXPECT_EQ(buffer.state(), state);
    }
}

TEST(RightClickEventBufferTest, EmergencyReleaseThatCanNotBeCopiedChangesNothing) {
    RightClickEventBuffer::Copying copying;
    copying.copyForReplay = [](const InputEvent&) { return std::optional<InputEvent>(); };
    RightClickEventBuffer buffer(copying);
    const QUuid id = startGesture(buffer);
    buffer.resolve(id, true);
    EXPECT_FALSE(buffer.emergencyRelease(2000.0));
    EXPECT_EQ(buffer.state(), RightClickStateMachine::State::pressed(id));
    EXPECT_TRUE(buffer.lastDelivered());
}

TEST(RightClickEventSnapshotTest, SnapshotsOnlyRightButtonPressesAndReleases) {
    const auto down = RightClickEventSnapshot::make(press(3, 4));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->input(), (RightClickEvent{RightClickEvent::Kind::down, 3, 4,
                                              InputEventFlags::control, 1, false}));
    EXPECT_EQ(down->original(), press(3, 4));
    EXPECT_TRUE(RightClickEventSnapshot::make(marked(release()))->input().isSynthetic);
    EXPECT_FALSE(RightClickEventSnapshot::make(drag(1)));
    EXPECT_FALSE(RightClickEventSnapshot::make(mouse(InputEventType::leftMouseDown, 1, 1)));
    EXPECT_FALSE(RightClickEventSnapshot::copyForReplay(mouse(InputEventType::keyDown, 1, 1)));
    EXPECT_EQ(RightClickEventSnapshot::copyForReplay(drag(5)), marked(drag(5)));
}

struct DrainStep {
    InputEventType type;
    bool ownReplay;
    bool swallowed;
    bool waitingAfter;
};

TEST(RightClickReleaseDrainTest, SwallowsTheRestOfTheGestureUpToItsRelease) {
    RightClickReleaseDrain drain;
    drain.stop(true, false);
    EXPECT_FALSE(drain.isWaiting());
    drain.stop(false, true);
    EXPECT_FALSE(drain.isWaiting());
    EXPECT_FALSE(drain.suppress(InputEventType::rightMouseDown, false));

    drain.stop(true, true);
    // A later stop with the button up never ends the wait.
    drain.stop(false, false);
    const std::vector<DrainStep> steps = {
        {InputEventType::rightMouseDragged, false, true, true},
        {InputEventType::rightMouseDown, false, true, true},
        {InputEventType::leftMouseDown, false, false, true},
        {InputEventType::rightMouseUp, true, false, true},
        {InputEventType::rightMouseUp, false, true, false},
        {InputEventType::rightMouseUp, false, false, false},
    };
    for (const DrainStep& step : steps) {
        EXPECT_EQ(drain.suppress(step.type, step.ownReplay), step.swallowed)
            << static_cast<std::uint32_t>(step.type);
        EXPECT_EQ(drain.isWaiting(), step.waitingAfter);
    }
}

} // namespace
} // namespace vellomira
