#include "App/ClipboardHistory/ClipboardSettingsModel.h"
#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HotKeyRecorderModel.h"
#include "Host/InputEvent.h"
#include "Host/Memory/MemoryHotKeys.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using Action = ClipboardHistorySettings::ChooseAction;

const QString fallback = u"El panel sigue disponible desde el icono de la bandeja del sistema."_s;

struct RecorderTest : ::testing::Test {
    MemoryHotKeys hotKeys;
    QList<std::optional<HotKeyCombo>> asked;
    HotKeyStatus answer = HotKeyStatus::registered();
    HotKeyRecorderModel recorder{u"Atajo para abrir el historial"_s, fallback,
                                 [this](const std::optional<HotKeyCombo>& combo) {
                                     asked.append(combo);
                                     // The owner registers while the grabs are off.
                                     EXPECT_EQ(hotKeys.isSuspended(), combo.has_value());
                                     return answer;
                                 },
                                 &hotKeys};
};

TEST_F(RecorderTest, RecordsTheNextKeyWithItsModifiers) {
    recorder.setLabel(u"Super+Alt+V"_s);
    EXPECT_EQ(recorder.buttonTitle(), u"Super+Alt+V"_s);
    EXPECT_FALSE(recorder.handle(9, 0));
    recorder.pressButton();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(hotKeys.isSuspended());
    EXPECT_EQ(recorder.buttonTitle(), u"Pulsa el atajo…"_s);

    EXPECT_TRUE(recorder.handle(9, InputEventFlags::control | InputEventFlags::alternate |
                                       InputEventFlags::alphaShift | InputEventFlags::numericPad));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
              (HotKeyCombo{9, HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::option}));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(hotKeys.isSuspended());
    EXPECT_EQ(recorder.messageLine(), std::nullopt);
}

TEST_F(RecorderTest, DeleteClearsEscapeCancels) {
    recorder.pressButton();
    EXPECT_TRUE(recorder.handle(51, InputEventFlags::control | InputEventFlags::alternate));
    EXPECT_EQ(asked, QList<std::optional<HotKeyCombo>>{std::nullopt});
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.messageLine(), std::nullopt);

    recorder.pressButton();
    EXPECT_TRUE(recorder.handle(53, InputEventFlags::command | InputEventFlags::alternate));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(hotKeys.isSuspended());
}

TEST_F(RecorderTest, AnswersAreExplained) {
    struct Case {
        HotKeyStatus status;
        std::optional<QString> message;
    };
    using Error = HotKeyCombo::ValidationError;
    const Case cases[] = {
        {HotKeyStatus::invalid(Error::modifierOnly),
         u"Pulsa también una tecla; los modificadores solos no bastan."_s},
        {HotKeyStatus::invalid(Error::needsModifier),
         u"Incluye Super, o Alt junto con Ctrl, además de una tecla. Así no choca con los atajos "
         u"de las "
         u"apps ni con los caracteres que escribes."_s},
        {HotKeyStatus::invalid(Error::reserved),
         u"El escritorio usa esa combinación. Elige otra."_s},
        {HotKeyStatus::occupied(), u"Otra app ya usa este atajo. Elige otro. "_s + fallback},
        {HotKeyStatus::unavailable(),
         u"El escritorio no permitió registrar este atajo. Prueba con otro. "_s + fallback},
        {HotKeyStatus::registered(), std::nullopt},
        {HotKeyStatus::none(), std::nullopt},
    };
    for (const Case& row : cases) {
        answer = row.status;
        recorder.pressButton();
        recorder.handle(40, InputEventFlags::command);
        EXPECT_EQ(recorder.messageLine(), row.message);
    }
}

TEST_F(RecorderTest, StandingProblemShowsUntilAnAttemptSaysOtherwise) {
    recorder.setStatus(HotKeyStatus::unavailable());
    const QString standing =
        u"El escritorio no permitió registrar este atajo. Prueba con otro. "_s + fallback;
    EXPECT_EQ(recorder.messageLine(), standing);
    // Starting clears only the attempt's message, not the owner's problem.
    recorder.pressButton();
    EXPECT_EQ(recorder.messageLine(), standing);
    answer = HotKeyStatus::invalid(HotKeyCombo::ValidationError::reserved);
    recorder.handle(40, InputEventFlags::command);
    EXPECT_EQ(recorder.messageLine(), u"El escritorio usa esa combinación. Elige otra."_s);
    // A later change of the owner's status does not clear the attempt's message.
    recorder.setStatus(HotKeyStatus::registered());
    EXPECT_EQ(recorder.messageLine(), u"El escritorio usa esa combinación. Elige otra."_s);
    recorder.pressButton();
    EXPECT_EQ(recorder.messageLine(), std::nullopt);
}

TEST_F(RecorderTest, EveryWayOutResumesTheHotKeys) {
    recorder.pressButton();
    recorder.pressButton();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(hotKeys.isSuspended());
    recorder.pressButton();
    recorder.stop();
    EXPECT_FALSE(hotKeys.isSuspended());
    EXPECT_TRUE(asked.isEmpty());
    {
        HotKeyRecorderModel gone(u"t"_s, fallback, {}, &hotKeys);
        gone.pressButton();
        EXPECT_TRUE(hotKeys.isSuspended());
    }
    EXPECT_FALSE(hotKeys.isSuspended());
    EXPECT_EQ(recorder.buttonTitle(), u"Sin atajo"_s);
}

struct SettingsModelTest : ::testing::Test {
    test::FakeClipboardPanelFeature feature;
    QStringList calls;
    ClipboardSettingsModel page{feature, true, false, [this] { calls.append(u"grant"_s); },
                                [this] { calls.append(u"open"_s); }};
};

TEST_F(SettingsModelTest, TryItBox) {
    EXPECT_EQ(page.tryItText(),
              u"Pruébalo: copia algo y pulsa "_s + feature.label(HotKeyCombo::default_) + u"."_s);
    feature.setHotKey(std::nullopt);
    EXPECT_EQ(page.tryItText(), u"Pruébalo: copia algo y abre el historial."_s);
    page.openHistory();
    EXPECT_EQ(calls, QStringList{u"open"_s});
    page.setRunning(false);
    EXPECT_EQ(page.tryItText(), std::nullopt);
    page.setRunning(true);
    feature.notePanelOpened();
    EXPECT_EQ(page.tryItText(), std::nullopt);
}

TEST_F(SettingsModelTest, AccessibilityNoticeOnlyWhenPastingWithoutPermission) {
    EXPECT_TRUE(page.showsAccessibilityNotice());
    page.setChooseAction(Action::copy);
    EXPECT_FALSE(page.showsAccessibilityNotice());
    page.setChooseAction(Action::paste);
    page.setAccessibilityGranted(true);
    EXPECT_FALSE(page.showsAccessibilityNotice());
    page.grantAccessibility();
    EXPECT_EQ(calls, QStringList{u"grant"_s});
}

TEST_F(SettingsModelTest, ControlsWriteOneFieldAndUnchangedValuesSaveNothing) {
    EXPECT_FALSE(page.storesPrivate());
    page.setStoresPrivate(true);
    EXPECT_FALSE(feature.settings().ignorePrivate);
    page.setLimit(HistoryLimit::days(30));
    page.setResetAfter(std::nullopt);
    page.setPromoteOnUse(false);
    page.setPlaySound(true);
    page.setFetchLinkTitles(true);
    const int saves = feature.settingsSaves;
    EXPECT_EQ(saves, 6);
    page.setLimit(HistoryLimit::days(30));
    page.setChooseAction(Action::paste);
    EXPECT_EQ(feature.settingsSaves, saves);

    ClipboardHistorySettings expected;
    expected.ignorePrivate = false;
    expected.limit = HistoryLimit::days(30);
    expected.resetAfterMinutes = std::nullopt;
    expected.promoteOnUse = false;
    expected.playSound = true;
    expected.fetchLinkTitles = true;
    EXPECT_EQ(feature.settings(), expected);
    EXPECT_EQ(page.chooseActionChoices()[0].label, u"Pegarlo donde estaba escribiendo"_s);
    EXPECT_EQ(page.chooseActionChoices()[1].label, u"Solo copiarlo"_s);
}

TEST_F(SettingsModelTest, ClearingTheHistory) {
    page.askToClear();
    EXPECT_TRUE(page.confirmingClear());
    feature.clearFails = true;
    page.confirmClear();
    EXPECT_FALSE(page.confirmingClear());
    EXPECT_TRUE(page.clearFailed());
    // Cancelling leaves an earlier failure in place.
    page.askToClear();
    page.cancelClear();
    EXPECT_TRUE(page.clearFailed());
    EXPECT_EQ(feature.clearCalls, 1);
    feature.clearFails = false;
    page.askToClear();
    page.confirmClear();
    EXPECT_FALSE(page.clearFailed());
    EXPECT_EQ(feature.clearCalls, 2);
}

TEST_F(SettingsModelTest, MoreOptionsFold) {
    EXPECT_FALSE(page.showingMore());
    page.toggleMore();
    EXPECT_TRUE(page.showingMore());
    page.toggleMore();
    EXPECT_FALSE(page.showingMore());
}

} // namespace
} // namespace vellomira
