#include "App/AppVolume/EqualizerEditor.h"
#include "App/AppVolume/PanelFixture.h"
#include "App/AppVolume/VolumePanelContent.h"
#include "App/AppVolume/VolumeRowPlacement.h"
#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <limits>

namespace vellomira::test {
namespace {

namespace Content = VolumePanelContent;
using Kind = AppVolumePermission::State::Kind;

TEST_F(PanelTest, WhatThePanelShowsInEachState) {
    launch(false);
    open();
    // Ready, devices, no applications.
    Content::Sections sections = Content::sections(*feature, model());
    EXPECT_FALSE(sections.showsDeniedNotice);
    EXPECT_FALSE(sections.showsExplanation);
    EXPECT_TRUE(sections.showsDeviceSection);
    EXPECT_EQ(sections.deviceEmptyLine, std::nullopt);
    EXPECT_TRUE(sections.showsEmptyState);
    EXPECT_EQ(sections.failure, std::nullopt);

    // Outputs but no inputs: the inputs tab shows its line.
    host.audio->removeDevice(AudioSystem::Direction::input, microphone);
    host.settle();
    model().chooseInputs(true);
    sections = Content::sections(*feature, model());
    EXPECT_TRUE(sections.showsDeviceSection);
    EXPECT_EQ(sections.deviceEmptyLine, Content::noInputs);
    EXPECT_TRUE(Content::deviceRows(*feature, model()).empty());

    // Applications play.
    play(101, player, QStringLiteral("Player"));
    host.advance(2);
    sections = Content::sections(*feature, model());
    EXPECT_FALSE(sections.showsEmptyState);
}

TEST_F(PanelTest, TheExplanationReplacesDevicesAndApplicationsAndTheNoticeShowsWhenDenied) {
    start();
    play(101, player, QStringLiteral("Player"));
    makeController();
    open();
    feature->setPercent(40, player);
    ASSERT_EQ(feature->permission().state().kind(), Kind::explaining);
    Content::Sections sections = Content::sections(*feature, model());
    EXPECT_TRUE(sections.showsExplanation);
    EXPECT_FALSE(sections.showsDeniedNotice);
    EXPECT_FALSE(sections.showsDeviceSection);
    EXPECT_FALSE(sections.showsEmptyState);

    feature->acceptExplanation();
    host.settle();
    ASSERT_TRUE(tap(101));
    // The tap hears nothing of a playing application: the capture is refused.
    host.audio->refuseCapture(*tap(101));
    host.advance(3);
    ASSERT_EQ(feature->permission().state().kind(), Kind::denied);
    sections = Content::sections(*feature, model());
    EXPECT_TRUE(sections.showsDeniedNotice);
    EXPECT_TRUE(sections.showsDeviceSection);
    EXPECT_FALSE(sections.showsExplanation);
    // No page of the desktop to send the user to: no button.
    EXPECT_FALSE(model().canOpenPrivacySettings());
}

TEST_F(PanelTest, NoDevicesAtAllLeavesTheDeviceSectionOut) {
    host.audio->removeDevice(AudioSystem::Direction::output, speakers);
    launch();
    host.audio->removeDevice(AudioSystem::Direction::output, headphones);
    host.audio->removeDevice(AudioSystem::Direction::input, microphone);
    open();
    const Content::Sections sections = Content::sections(*feature, model());
    EXPECT_FALSE(sections.showsDeviceSection);
    EXPECT_FALSE(sections.showsEmptyState);
}

VolumeRow rowWith(const std::function<void(AppVolumeLevel&)>& edit,
                  std::optional<QString> bundleID = QStringLiteral("us.zoom.xos")) {
    VolumeRow row;
    row.row = {QStringLiteral("zoom"), QStringLiteral("Zoom"), std::move(bundleID), {7}};
    row.isPlaying = true;
    edit(row.level);
    // As the feature tells them for an application played where its level says.
    row.outputs = row.level.outputs();
    return row;
}

TEST(VolumeRowTexts, TheRowSaysWhatItsLevelIs) {
    const QString nbsp(QChar(0x00A0));
    const VolumeRow neutral = rowWith([](AppVolumeLevel&) {});
    EXPECT_EQ(neutral.levelText(), QStringLiteral("100") + nbsp + QStringLiteral("%"));
    EXPECT_TRUE(neutral.sliderIsGrey());
    EXPECT_TRUE(neutral.nameIsPrimary());
    EXPECT_TRUE(neutral.showsCallTag());
    EXPECT_FALSE(neutral.showsEchoWarning());
    EXPECT_EQ(neutral.muteSymbol(), QStringLiteral("speaker.wave.2.fill"));
    EXPECT_EQ(neutral.muteAccessibilityLabel(), QStringLiteral("Silenciar Zoom"));
    EXPECT_EQ(neutral.outputAccessibilityValue(), QStringLiteral("Predeterminada"));
    EXPECT_EQ(neutral.equalizerAccessibilityValue(), QStringLiteral("Plano"));

    const VolumeRow boosted = rowWith([](AppVolumeLevel& level) {
        level.setPercent(50);
        level.setBoost(3);
    });
    EXPECT_EQ(boosted.levelText(), QStringLiteral("150") + nbsp + QStringLiteral("%"));
    // A screen reader that takes only the number hears what the row shows, over the range the
    // slider spans at this boost.
    EXPECT_EQ(boosted.volumeAccessibilityValue(),
              (SliderReading{QStringLiteral("150 por ciento"), 150, 0, 300}));
    EXPECT_EQ(boosted.level.percent(), 50);
    EXPECT_FALSE(boosted.sliderIsGrey());
    EXPECT_TRUE(boosted.showsEchoWarning());

    const VolumeRow muted = rowWith([](AppVolumeLevel& level) {
        level.setPercent(50);
        level.toggleMute();
    });
    EXPECT_EQ(muted.levelText(), QStringLiteral("Silenciada"));
    EXPECT_EQ(muted.muteSymbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(muted.muteAccessibilityLabel(), QStringLiteral("Activar sonido de Zoom"));
    EXPECT_TRUE(muted.sliderIsGrey());
    EXPECT_EQ(muted.sliderOpacity(), 0.5);
    EXPECT_FALSE(muted.nameIsPrimary());
    EXPECT_EQ(muted.volumeAccessibilityValue(),
              (SliderReading{QStringLiteral("50 por ciento"), 50, 0, 100}));

    const VolumeRow routed = rowWith([](AppVolumeLevel& level) {
        level.setOutputs({QStringLiteral("headphones")});
        level.setBand(3, 4);
    });
    EXPECT_EQ(routed.outputAccessibilityValue(), QStringLiteral("Salida propia"));
    EXPECT_EQ(routed.equalizerAccessibilityValue(), QStringLiteral("Ajustado"));
    EXPECT_TRUE(routed.isOutputChosen(QStringLiteral("headphones")));
    EXPECT_FALSE(routed.sliderIsGrey());

    const VolumeRow plain = rowWith([](AppVolumeLevel&) {}, std::nullopt);
    EXPECT_FALSE(plain.showsCallTag());
    EXPECT_FALSE(plain.canIgnore());
    EXPECT_EQ(VolumeRow::boostEntry(3), QStringLiteral("3x"));
    EXPECT_EQ(VolumeRow::roundedPercent(49.5), 50);
    EXPECT_EQ(VolumeRow::roundedPercent(49.49), 49);
}

TEST(VolumeRowTexts, RowsAreEqualOverTheirDataAlone) {
    VolumeRow a = rowWith([](AppVolumeLevel&) {});
    VolumeRow b = a;
    b.icon = QByteArray("another picture");
    EXPECT_EQ(a, b);
    b.isSelected = true;
    EXPECT_NE(a, b);
}

TEST_F(PanelTest, RowsAreWiredToTheirApplication) {
    launch();
    open();
    model().toggleEqualizer(player);
    model().perform(AppVolumeCommand::selectNext);
    const std::vector<VolumeRow> rows = Content::rows(*feature, model());
    ASSERT_EQ(rows.size(), 2u);
    const VolumeRow& playerRow = rows[1];
    EXPECT_EQ(playerRow.row.id, player);
    EXPECT_TRUE(playerRow.showsEqualizer);
    EXPECT_FALSE(playerRow.isSelected);
    EXPECT_TRUE(rows[0].isSelected);
    EXPECT_TRUE(playerRow.isPlaying);
    // The output menu lists the outputs, whichever tab shows.
    model().chooseInputs(true);
    const VolumeRow again = Content::row(*feature, model(), playerRow.row);
    ASSERT_EQ(again.devices.size(), 2u);
    EXPECT_EQ(again.devices[0].uid, speakers);

    VolumeRowActions actions = Content::rowActions(*feature, model(), playerRow.row);
    actions.onPercent(30);
    EXPECT_EQ(feature->level(player).percent(), 30);
    actions.onMute();
    EXPECT_TRUE(feature->level(player).isMuted());
    actions.onReset();
    EXPECT_EQ(feature->level(player).percent(), 100);
    EXPECT_FALSE(feature->level(player).isMuted());
    actions.onBoost(2);
    EXPECT_EQ(feature->level(player).boost(), 2);
    actions.onToggleOutput(headphones);
    EXPECT_EQ(feature->level(player).outputs(), QStringList{headphones});
    actions.onOutputs({});
    EXPECT_TRUE(feature->level(player).outputs().isEmpty());
    actions.onBand(0, 5);
    EXPECT_EQ(feature->level(player).bands()[0], 5);
    actions.onBands(AppVolumeEqualizer::flat());
    EXPECT_EQ(feature->level(player).bands(), AppVolumeEqualizer::flat());
    actions.onSavePreset(QStringLiteral("Mío"), {1, 2, 3});
    EXPECT_TRUE(feature->userPresets().contains(QStringLiteral("mío")));
    EXPECT_TRUE(actions.onRenamePreset(QStringLiteral("Mío"), QStringLiteral("Otro")));
    actions.onDeletePreset(QStringLiteral("Otro"));
    EXPECT_TRUE(feature->userPresets().items().empty());
    actions.onToggleEqualizer();
    EXPECT_EQ(model().equalizerID(), std::nullopt);
    actions.onIgnore();
    EXPECT_TRUE(feature->ignoredApps().contains(player));

    AppAudioRow unnamed{QStringLiteral("mpv"), QStringLiteral("mpv"), std::nullopt, {9}};
    EXPECT_FALSE(Content::rowActions(*feature, model(), unnamed).onIgnore);
}

TEST_F(PanelTest, WheelStepsFollowTheStepSettingAndSaturate) {
    launch();
    open();
    VolumeRowActions actions = Content::rowActions(*feature, model(), {player, {}, player, {101}});
    feature->setPercent(50, player);
    // The setting at the moment of the wheel counts, not the one when the row was made.
    feature->setStep(AppVolumeStep::fine);
    actions.onWheel(3);
    EXPECT_EQ(feature->level(player).percent(), 56);
    feature->setStep(AppVolumeStep::coarse);
    actions.onWheel(-1);
    EXPECT_EQ(feature->level(player).percent(), 46);
    actions.onWheel(std::numeric_limits<qint64>::max());
    EXPECT_EQ(feature->level(player).percent(), 100);
    actions.onWheel(std::numeric_limits<qint64>::min());
    EXPECT_EQ(feature->level(player).percent(), 0);
    EXPECT_EQ(Content::wheelDelta(std::numeric_limits<qint64>::max(), 10),
              std::numeric_limits<int>::max() / 10 * 10);
    EXPECT_EQ(Content::wheelDelta(-4, 5), -20);
}

TEST(VolumeRowPlacementTest, RowsStandOneUnderTheOtherAndThoseInAStretchAreFound) {
    // Rows of 50 with a taller one (an open equaliser): tops 0, 52, 104, 306, 358.
    const VolumeRowPlacement placement({50, 50, 200, 50, 50});
    EXPECT_EQ(placement.top(3), 306);
    EXPECT_EQ(placement.totalHeight(), 358 + 50 + VolumeRowPlacement::bottomMargin);
    EXPECT_EQ(VolumeRowPlacement({}).totalHeight(), 0);
    using Range = std::pair<std::size_t, std::size_t>;
    struct Case {
        int from;
        int to;
        Range rows;
    };
    for (const Case& c : std::vector<Case>{
             {0, 10, {0, 1}},
             // The spacing between two rows belongs to neither.
             {50, 52, {1, 1}},
             {49, 53, {0, 2}},
             {120, 130, {2, 3}},
             {-500, 0, {0, 0}},
             {-500, 1, {0, 1}},
             {400, 10000, {4, 5}},
             {408, 10000, {5, 5}},
             {100, 100, {0, 0}},
         }) {
        EXPECT_EQ(placement.rowsWithin(c.from, c.to), c.rows) << c.from << ".." << c.to;
    }
}

TEST_F(PanelTest, TheSelectionTheOpenEqualizerAndCallApplicationsKeepTheirWidgets) {
    launch();
    open();
    const AppAudioRow call{
        QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), QStringLiteral("us.zoom.xos"), {7}};
    const AppAudioRow playerRow{player, QStringLiteral("Player"), player, {101}};
    const AppAudioRow browserRow{browser, QStringLiteral("Browser"), browser, {102}};
    EXPECT_TRUE(Content::keepsWidget(model(), call));
    EXPECT_FALSE(Content::keepsWidget(model(), playerRow));
    model().perform(AppVolumeCommand::selectNext);
    model().toggleEqualizer(player);
    EXPECT_EQ(model().list().selectedID(), browser);
    EXPECT_TRUE(Content::keepsWidget(model(), playerRow));
    EXPECT_TRUE(Content::keepsWidget(model(), browserRow));
}

TEST(DeviceRowTexts, TheVolumeLineFollowsTheDevicesControls) {
    DeviceRow none;
    none.device = {QStringLiteral("hdmi"), QStringLiteral("HDMI"), false, std::nullopt,
                   std::nullopt};
    EXPECT_FALSE(none.showsVolumeLine());

    DeviceRow muteOnly = none;
    muteOnly.device.isMuted = true;
    EXPECT_TRUE(muteOnly.showsVolumeLine());
    EXPECT_FALSE(muteOnly.sliderEnabled());
    EXPECT_EQ(muteOnly.sliderValue(), 0.0);
    EXPECT_EQ(muteOnly.volumeAccessibilityValue(),
              (SliderReading{DeviceRow::noVolumeNote, 0, 0, 100}));
    EXPECT_EQ(muteOnly.muteSymbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(muteOnly.sliderOpacity(), 0.5);

    DeviceRow volumeOnly = none;
    volumeOnly.device.volume = 0.25f;
    EXPECT_FALSE(volumeOnly.muteEnabled());
    EXPECT_EQ(volumeOnly.muteSymbol(), QStringLiteral("speaker.wave.2.fill"));
    // A whole percent, as the words say it, whatever steps the slider counts in.
    volumeOnly.device.volume = 0.246f;
    EXPECT_EQ(volumeOnly.volumeAccessibilityValue(),
              (SliderReading{QStringLiteral("25 por ciento"), 25, 0, 100}));
    EXPECT_EQ(volumeOnly.selectAccessibilityLabel(),
              QStringLiteral("Usar HDMI como salida predeterminada"));
    volumeOnly.isInput = true;
    EXPECT_EQ(volumeOnly.selectAccessibilityLabel(),
              QStringLiteral("Usar HDMI como entrada predeterminada"));
}

TEST(DeviceRowTexts, TheInspectorOffersTheCurrentRateAmongTheAvailableOnes) {
    DeviceRow row;
    row.device.name = QStringLiteral("USB");
    row.showsInspector = true;
    EXPECT_FALSE(row.showsInspectorContent());
    row.info = DeviceInfo{0x75736220, 96000, {44100, 48000}, true};
    EXPECT_TRUE(row.showsInspectorContent());
    EXPECT_EQ(row.connectionText(), QStringLiteral("Conexión: USB"));
    EXPECT_EQ(row.rateEntries(), (std::vector<double>{44100, 48000, 96000}));
    EXPECT_EQ(row.rateTitle(), QStringLiteral("Frecuencia de muestreo de USB"));
    EXPECT_TRUE(row.showsExclusiveWarning());
    row.info->sampleRate = 48000;
    EXPECT_EQ(row.rateEntries(), (std::vector<double>{44100, 48000}));
    EXPECT_TRUE(row.rateIsChangeable());
    // A rate only the server picks, as every device of a Pulse server has: a line, no chooser.
    row.info->sampleRates = {48000};
    EXPECT_FALSE(row.rateIsChangeable());
    EXPECT_EQ(row.rateLine(), QStringLiteral("Frecuencia de muestreo: 48 kHz"));
    row.info->sampleRate.reset();
    EXPECT_FALSE(row.showsRateChooser());
    EXPECT_FALSE(row.rateIsChangeable());
}

// The panel and the features page tell the same story: the mixer asks the system for nothing,
// and the panel says so when the sound server is gone, as the page does.
TEST_F(PanelTest, ThePanelSaysWhenTheSoundServerIsGoneAndAsksForNoPermission) {
    launch();
    open();
    EXPECT_FALSE(Content::sections(*feature, model()).showsServerLost);
    host.audio->setConnected(false);
    host.settle();
    EXPECT_TRUE(Content::sections(*feature, model()).showsServerLost);
    EXPECT_EQ(Content::serverLost,
              QStringLiteral(
                  "Sin servidor de sonido. Vellomira volverá a conectarse sola cuando vuelva."));
    host.audio->setConnected(true);
    host.settle();
    EXPECT_FALSE(Content::sections(*feature, model()).showsServerLost);
    for (const QString& text :
         {Content::explanationTitle, Content::explanationBody, Content::explanationNote}) {
        EXPECT_FALSE(text.contains(QStringLiteral("permiso"))) << text.toStdString();
    }
}

// With Tab moving the focus, Ctrl+Tab switches the device tab; the arrows go to a focused
// slider or menu.
TEST_F(PanelTest, TabIsPassedOnWhereItMovesTheFocus) {
    fullKeyboardAccess = true;
    launch();
    open();
    EXPECT_FALSE(key(48, QStringLiteral("\t")));
    EXPECT_FALSE(model().showsInputs());
    const quint64 control = 0x100000;
    EXPECT_TRUE(key(48, QStringLiteral("\t"), control));
    EXPECT_TRUE(model().showsInputs());
    PanelKeyEvent down;
    down.keyCode = 125;
    EXPECT_FALSE(controller->handleKey(down, false, true));
    EXPECT_FALSE(model().list().selectedID());
    EXPECT_TRUE(controller->handleKey(down, false, false));
    EXPECT_TRUE(model().list().selectedID());
}

TEST_F(PanelTest, DeviceActionsActOnTheTabShownWhenTheyAreCalled) {
    launch();
    open();
    std::vector<DeviceRow> rows = Content::deviceRows(*feature, model());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].device.isDefault);
    DeviceRowActions headphonesActions =
        Content::deviceActions(*feature, model(), rows[1].device, pasteboard.get());
    headphonesActions.onSelect();
    host.settle();
    EXPECT_EQ(feature->outputDevices().front().uid, headphones);
    headphonesActions.onVolume(0.75f);
    host.settle();
    EXPECT_FLOAT_EQ(*feature->outputDevices().front().volume, 0.75f);
    headphonesActions.onMute();
    host.settle();
    EXPECT_EQ(feature->outputDevices().front().isMuted, true);
    headphonesActions.onCopyUID();
    ASSERT_EQ(pasteboard->contents().size(), 1u);
    ASSERT_EQ(pasteboard->contents()[0].size(), 1u);
    EXPECT_EQ(pasteboard->contents()[0][0].data, headphones.toUtf8());

    model().chooseInputs(true);
    rows = Content::deviceRows(*feature, model());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isInput);
    DeviceRowActions micActions =
        Content::deviceActions(*feature, model(), rows[0].device, pasteboard.get());
    micActions.onMute();
    micActions.onVolume(0.2f);
    host.settle();
    EXPECT_EQ(feature->inputDevices().front().isMuted, true);
    EXPECT_FLOAT_EQ(*feature->inputDevices().front().volume, 0.2f);
    micActions.onToggleInspector();
    host.settle();
    EXPECT_TRUE(Content::deviceRows(*feature, model())[0].showsInspectorContent());
    micActions.onHide();
    host.settle();
    EXPECT_TRUE(feature->inputDevices().empty());
}

TEST_F(PanelTest, ARateTheSoundServerRefusesLeavesTheCurrentOneShown) {
    launch();
    open();
    host.audio->setRefusesSampleRates(true);
    model().toggleInspector(speakers);
    host.settle();
    DeviceRow row = Content::deviceRows(*feature, model())[0];
    ASSERT_TRUE(row.showsRateChooser());
    Content::deviceActions(*feature, model(), row.device, pasteboard.get()).onSampleRate(44100);
    host.settle();
    row = Content::deviceRows(*feature, model())[0];
    EXPECT_EQ(row.info->sampleRate, 48000);
}

struct TitleCase {
    const char* name;
    QList<int> bands;
    QString title;
};

class EqualizerTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(EqualizerTitleTest, TheMenuIsTitledByTheMatchingPreset) {
    UserEqualizerPresets presets;
    presets.save(QStringLiteral("Mi rock"), {5, 4, 3, 1, -1, -1, 1, 3, 4, 5});
    presets.save(QStringLiteral("Suave"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(EqualizerEditor::title(GetParam().bands, presets), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, EqualizerTitleTest,
    ::testing::Values(
        TitleCase{"Flat", AppVolumeEqualizer::flat(), QStringLiteral("Plano")},
        TitleCase{"UserOverBuiltIn", {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}, QStringLiteral("Mi rock")},
        TitleCase{"BuiltIn", {-1, 1, 3, 4, 3, 0, -1, -1, 1, 2}, QStringLiteral("Pop")},
        TitleCase{"User", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, QStringLiteral("Suave")},
        TitleCase{"Custom", {0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, QStringLiteral("Personalizado")}),
    CaseName());

TEST(EqualizerTexts, BandsShowTheirGainWithItsSign) {
    EXPECT_EQ(EqualizerEditor::gainText(0), QStringLiteral("0"));
    EXPECT_EQ(EqualizerEditor::gainText(5), QStringLiteral("+5"));
    EXPECT_EQ(EqualizerEditor::gainText(-12), QStringLiteral("-12"));
    EXPECT_EQ(EqualizerEditor::bandAccessibilityValue(-3),
              (SliderReading{QStringLiteral("-3 dB"), -3, -12, 12}));
    EXPECT_EQ(EqualizerEditor::bandAccessibilityLabel(5, QStringLiteral("Música")),
              QStringLiteral("1 kHz, ecualizador de Música"));
    EXPECT_EQ(EqualizerEditor::bandLabel(9), QStringLiteral("16k"));
    EXPECT_EQ(EqualizerEditor::roundedGain(2.5), 3);
    EXPECT_EQ(EqualizerEditor::roundedGain(-2.5), -3);
    EXPECT_EQ(EqualizerEditor::roundedGain(40), 12);
    EXPECT_FALSE(EqualizerEditor::resetEnabled(AppVolumeEqualizer::flat()));
}

TEST_F(PanelTest, SavingOverAnExistingNameAsksFirst) {
    launch();
    feature->saveUserPreset(QStringLiteral("Noche tranquila"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const VolumeRowActions row = Content::rowActions(*feature, model(), {player, {}, player, {}});
    const EqualizerEditor::Actions actions{row.onSavePreset, row.onRenamePreset};
    const QList<int> bands{2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    EqualizerEditor editor;
    editor.begin({EqualizerEditor::Editing::Mode::saving, {}}, QString());
    EXPECT_EQ(editor.confirmTitle(), QStringLiteral("Guardar"));
    EXPECT_FALSE(editor.confirmEnabled());
    editor.commit(bands, feature->userPresets(), actions);
    EXPECT_TRUE(editor.editing());

    editor.setName(QStringLiteral("  NOCHE tranquila "));
    editor.commit(bands, feature->userPresets(), actions);
    EXPECT_TRUE(editor.isReplacing());
    EXPECT_EQ(editor.confirmTitle(), QStringLiteral("Reemplazar"));
    EXPECT_EQ(editor.promptLine(),
              QStringLiteral("Ya existe «NOCHE tranquila». ¿Quieres reemplazarlo?"));
    // Typing takes the prompt away.
    editor.setName(QStringLiteral("  NOCHE tranquilaa "));
    EXPECT_FALSE(editor.isReplacing());
    EXPECT_EQ(editor.confirmTitle(), QStringLiteral("Guardar"));
    editor.setName(QStringLiteral("  NOCHE tranquila "));
    editor.commit(bands, feature->userPresets(), actions);
    editor.commit(bands, feature->userPresets(), actions);
    EXPECT_FALSE(editor.editing());
    ASSERT_EQ(feature->userPresets().items().size(), 1u);
    EXPECT_EQ(feature->userPresets().items()[0].bands, bands);
}

TEST_F(PanelTest, RenamingToATakenNameIsRefusedAndToItsOwnNameSucceeds) {
    launch();
    feature->saveUserPreset(QStringLiteral("Uno"), {1});
    feature->saveUserPreset(QStringLiteral("Dos"), {2});
    const VolumeRowActions row = Content::rowActions(*feature, model(), {player, {}, player, {}});
    const EqualizerEditor::Actions actions{row.onSavePreset, row.onRenamePreset};
    EqualizerEditor editor;
    editor.begin({EqualizerEditor::Editing::Mode::renaming, QStringLiteral("Uno")},
                 QStringLiteral("Uno"));
    EXPECT_EQ(editor.confirmTitle(), QStringLiteral("Renombrar"));
    editor.setName(QStringLiteral("dos"));
    editor.commit({}, feature->userPresets(), actions);
    EXPECT_TRUE(editor.editing());
    EXPECT_EQ(editor.promptLine(), QStringLiteral("Ya hay un preajuste con ese nombre."));
    EXPECT_EQ(editor.name(), QStringLiteral("dos"));

    editor.setName(QStringLiteral("UNO"));
    EXPECT_EQ(editor.promptLine(), std::nullopt);
    editor.commit({}, feature->userPresets(), actions);
    EXPECT_FALSE(editor.editing());
    EXPECT_EQ(feature->userPresets().items()[0].name, QStringLiteral("UNO"));
}

} // namespace
} // namespace vellomira::test
