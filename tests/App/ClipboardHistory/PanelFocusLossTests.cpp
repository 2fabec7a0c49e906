#include "App/ClipboardHistory/PanelFocusLoss.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vellomira {
namespace {

using Change = KeyboardFocusChange;

// One step of a desktop's story: the panel shown again, or what the desktop did with its
// keyboard, and whether the panel must close at that step.
struct FocusStep {
    bool showing = false;
    Change change = Change::gained;
    bool closes = false;
};
constexpr FocusStep panelShown{true, Change::gained, false};
constexpr FocusStep stays(Change change) {
    return {false, change, false};
}
constexpr FocusStep ends(Change change) {
    return {false, change, true};
}

struct FocusStory {
    std::string name;
    std::vector<FocusStep> steps;
};

TEST(PanelFocusLossTest, OnlyTheKeyboardLeavingThePanelForAnotherWindowIsALoss) {
    const std::vector<FocusStory> stories{
        {"the keyboard came and went to another window",
         {panelShown, stays(Change::gained), ends(Change::lost)}},
        {"the end of the last showing, told after this one began",
         {panelShown, stays(Change::lost), stays(Change::gained), ends(Change::lost)}},
        {"a hot key held over the panel, then let go",
         {panelShown, stays(Change::gained), stays(Change::grabbed), stays(Change::gained),
          ends(Change::lost)}},
        // A window manager that gave the keyboard to the main window for a moment, read by a
        // busy program after the panel had it back.
        {"a departure read after the keyboard came back",
         {panelShown, stays(Change::gained), stays(Change::returned), stays(Change::gained),
          ends(Change::lost)}},
        {"a departure read late, before the arrival it follows",
         {panelShown, stays(Change::returned), stays(Change::gained), ends(Change::lost)}},
        {"a departure read late is the panel's: a loss after it counts",
         {panelShown, stays(Change::returned), ends(Change::lost)}},
        {"each showing begins anew",
         {panelShown, stays(Change::gained), ends(Change::lost), panelShown, stays(Change::lost),
          stays(Change::returned), ends(Change::lost)}},
    };
    for (const FocusStory& story : stories) {
        SCOPED_TRACE(story.name);
        PanelFocusLoss rule;
        for (std::size_t i = 0; i < story.steps.size(); ++i) {
            const FocusStep& step = story.steps[i];
            if (step.showing) {
                rule.opened();
            } else {
                EXPECT_EQ(rule.isLoss(step.change), step.closes) << "step " << i;
            }
        }
    }
}

} // namespace
} // namespace vellomira
