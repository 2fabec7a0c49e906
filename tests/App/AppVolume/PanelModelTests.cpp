#include "App/AppVolume/PanelFixture.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira::test {
namespace {

std::optional<QString> none() {
    return std::nullopt;
}

TEST_F(PanelTest, EveryOpeningStartsFromAResetPanel) {
    launch();
    open();
    ASSERT_EQ(model().list().rows().size(), 2u);
    EXPECT_EQ(model().list().rows()[0].id, browser);
    model().perform(AppVolumeCommand::selectNext);
    model().toggleEqualizer(player);
    model().perform(AppVolumeCommand::switchTab);
    model().toggleInspector(microphone);
    controller->hide();

    open();
    EXPECT_TRUE(feature->isObserving());
    EXPECT_EQ(model().list().selectedID(), none());
    EXPECT_EQ(model().equalizerID(), none());
    EXPECT_FALSE(model().showsInputs());
    EXPECT_EQ(model().inspectorID(), none());
    EXPECT_EQ(model().list().rows().size(), 2u);
}

TEST_F(PanelTest, TheArrowsMoveTheSelectionWithoutWrapping) {
    launch();
    open();
    model().perform(AppVolumeCommand::selectPrevious);
    EXPECT_EQ(model().list().selectedID(), browser);
    model().perform(AppVolumeCommand::selectNext);
    EXPECT_EQ(model().list().selectedID(), player);
    model().perform(AppVolumeCommand::selectNext);
    EXPECT_EQ(model().list().selectedID(), player);
    model().perform(AppVolumeCommand::selectPrevious);
    model().perform(AppVolumeCommand::selectPrevious);
    EXPECT_EQ(model().list().selectedID(), browser);
}

struct StepCase {
    const char* name;
    AppVolumeStep step;
    int percent;
};

class PanelStepTest : public PanelTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PanelStepTest, LeftAndRightChangeTheSelectedLevelByOneStep) {
    launch();
    feature->setStep(GetParam().step);
    open();
    feature->setPercent(50, player);
    // Nothing selected: nothing changes.
    model().perform(AppVolumeCommand::increase);
    EXPECT_EQ(feature->level(player).percent(), 50);
    EXPECT_EQ(feature->level(browser).percent(), 100);

    model().perform(AppVolumeCommand::selectNext);
    model().perform(AppVolumeCommand::selectNext);
    model().perform(AppVolumeCommand::increase);
    EXPECT_EQ(feature->level(player).percent(), 50 + GetParam().percent);
    model().perform(AppVolumeCommand::decrease);
    model().perform(AppVolumeCommand::decrease);
    EXPECT_EQ(feature->level(player).percent(), 50 - GetParam().percent);
    EXPECT_EQ(feature->level(browser).percent(), 100);
}

INSTANTIATE_TEST_SUITE_P(Steps, PanelStepTest,
                         ::testing::Values(StepCase{"Coarse", AppVolumeStep::coarse, 10},
                                           StepCase{"Normal", AppVolumeStep::normal, 5},
                                           StepCase{"Fine", AppVolumeStep::fine, 2},
                                           StepCase{"ExtraFine", AppVolumeStep::extraFine, 1}),
                         CaseName());

TEST_F(PanelTest, MTogglesTheMuteOfTheSelectedRowOnly) {
    launch();
    open();
    model().perform(AppVolumeCommand::toggleMute);
    EXPECT_FALSE(feature->level(browser).isMuted());
    EXPECT_FALSE(feature->level(player).isMuted());
    model().perform(AppVolumeCommand::selectNext);
    model().perform(AppVolumeCommand::toggleMute);
    EXPECT_TRUE(feature->level(browser).isMuted());
    EXPECT_FALSE(feature->level(player).isMuted());
    model().perform(AppVolumeCommand::toggleMute);
    EXPECT_FALSE(feature->level(browser).isMuted());
}

TEST_F(PanelTest, SwitchingTheDeviceTabClosesTheInspectorAndClearsTheInspectedDevice) {
    launch();
    open();
    model().toggleInspector(speakers);
    host.settle();
    ASSERT_TRUE(feature->deviceInfo().contains(speakers));
    model().perform(AppVolumeCommand::switchTab);
    EXPECT_TRUE(model().showsInputs());
    EXPECT_EQ(model().inspectorID(), none());
    model().perform(AppVolumeCommand::switchTab);
    host.settle();
    EXPECT_FALSE(model().showsInputs());
    EXPECT_TRUE(feature->deviceInfo().isEmpty());

    // The picker switches only to the other tab.
    model().toggleInspector(speakers);
    model().chooseInputs(false);
    EXPECT_EQ(model().inspectorID(), speakers);
    model().chooseInputs(true);
    EXPECT_TRUE(model().showsInputs());
    EXPECT_EQ(model().inspectorID(), none());
}

TEST_F(PanelTest, OneInspectorIsOpenAtATime) {
    launch();
    open();
    model().toggleInspector(speakers);
    host.settle();
    EXPECT_EQ(model().inspectorID(), speakers);
    model().toggleInspector(headphones);
    host.settle();
    EXPECT_EQ(model().inspectorID(), headphones);
    EXPECT_TRUE(feature->deviceInfo().contains(headphones));
    model().toggleInspector(headphones);
    host.settle();
    EXPECT_EQ(model().inspectorID(), none());
    EXPECT_TRUE(feature->deviceInfo().isEmpty());
}

TEST_F(PanelTest, ASelectedRowThatGoesAwayLosesTheSelection) {
    launch();
    open();
    model().perform(AppVolumeCommand::selectNext);
    ASSERT_EQ(model().list().selectedID(), browser);
    feature->ignore(model().list().rows()[0]);
    host.settle();
    ASSERT_EQ(model().list().rows().size(), 1u);
    EXPECT_EQ(model().list().selectedID(), none());
    model().perform(AppVolumeCommand::selectPrevious);
    EXPECT_EQ(model().list().selectedID(), player);
}

TEST_F(PanelTest, OpeningOneEqualizerClosesAnyOther) {
    launch();
    open();
    model().toggleEqualizer(player);
    model().toggleEqualizer(browser);
    EXPECT_EQ(model().equalizerID(), browser);
    model().toggleEqualizer(browser);
    EXPECT_EQ(model().equalizerID(), none());
}

} // namespace
} // namespace vellomira::test
