#include "Host/InputEvent.h"

#include "Support/CaseName.h"

#include <functional>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

InputEvent sampleEvent() {
    InputEvent event;
    event.type = InputEventType::keyDown;
    event.keyCode = 9;
    event.flags = InputEventFlags::command;
    event.location = {120.5, 300.25};
    event.timestamp = 1000.125;
    event.marker = 0x5645'4c4c'4f4d'4952;
    event.targetProcessID = 4242;
    return event;
}

TEST(InputEventTest, DefaultEventIsNullAndCarriesNoMarker) {
    const InputEvent event;
    EXPECT_EQ(event.type, InputEventType::null);
    // Taps recognise the program's own events by a non-zero marker; a fresh event must
    // never pass for one of them.
    EXPECT_EQ(event.marker, 0);
    EXPECT_EQ(event.targetProcessID, 0);
}

struct FieldCase {
    const char* name;
    std::function<void(InputEvent&)> change;
};

class InputEventEqualityTest : public ::testing::TestWithParam<FieldCase> {};

// A replay is recognised by comparing what it carries; every field has to take part.
TEST_P(InputEventEqualityTest, EveryFieldTakesPartInEquality) {
    const InputEvent original = sampleEvent();
    InputEvent changed = original;
    GetParam().change(changed);
    EXPECT_NE(changed, original);
    EXPECT_EQ(original, sampleEvent());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, InputEventEqualityTest,
    ::testing::Values(FieldCase{"Type", [](InputEvent& e) { e.type = InputEventType::keyUp; }},
                      FieldCase{"KeyCode", [](InputEvent& e) { e.keyCode = 8; }},
                      FieldCase{"Autorepeat", [](InputEvent& e) { e.autorepeat = 1; }},
                      FieldCase{"Flags", [](InputEvent& e) { e.flags |= InputEventFlags::shift; }},
                      FieldCase{"ClickState", [](InputEvent& e) { e.clickState = 2; }},
                      FieldCase{"Pressure", [](InputEvent& e) { e.pressure = 1.0; }},
                      FieldCase{"LocationX", [](InputEvent& e) { e.location.x += 0.5; }},
                      FieldCase{"LocationY", [](InputEvent& e) { e.location.y -= 0.5; }},
                      FieldCase{"Timestamp", [](InputEvent& e) { e.timestamp += 0.001; }},
                      FieldCase{"Marker", [](InputEvent& e) { e.marker = 0; }},
                      FieldCase{"TargetProcess", [](InputEvent& e) { e.targetProcessID = 1; }}),
    test::CaseName());

} // namespace
} // namespace vellomira
