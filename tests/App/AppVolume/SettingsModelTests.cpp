// The rules of the mixer's settings views over the mixer on the in-memory hosts: what shows in
// each state, the values each control reads and writes, the order of the lists and which
// arrows work.
#include "App/AppVolume/AppVolumeKeysSettingsModel.h"
#include "App/AppVolume/OutputPrioritySettingsModel.h"
#include "App/AppVolume/RestoreListSettingsModel.h"
#include "App/ClipboardHistory/ClipboardSettingsModel.h"
#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HotKeyRecorderModel.h"
#include "App/ClipboardHistory/OwnHotKeys.h"
#include "Host/InputEvent.h"
#include "Platform/AppVolume/MixerTestFixture.h"

#include <QSignalSpy>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using Keys = AppVolumeKeysSettingsModel;
using Priority = OutputPrioritySettingsModel;
using RestoreList = RestoreListSettingsModel;

// ⌃⌥ as the hot keys store it.
constexpr quint32 controlOption = 4 | 2;
// The panel's own combination, ⌃⌥M.
constexpr quint16 keyM = 46;
constexpr quint16 keyK = 40;

struct SettingsModelTest : test::MixerTest {
    void SetUp() override { feature = makeFeature(); }

    void addHeadphones() {
        host.audio->addDevice(AudioSystem::Direction::output,
                              test::MemoryMixerHost::device(headphones, u"Auriculares"_s));
        host.settle();
    }
};

// --- Keys, step, density and alert volume ---

TEST_F(SettingsModelTest, TheWarningShowsOnlyWhileThePanelHotKeyDoesNotOpenThePanel) {
    Keys keys(*feature);
    QSignalSpy changed(&keys, &Keys::warningChanged);
    const QString warning = u"Otra app ya usa "_s + feature->shortcutLabel() +
                            u", así que ese atajo no abre el panel. Ábrelo desde el icono de la "
                            u"bandeja del sistema o con el botón de esta página."_s;
    struct Case {
        const char* name;
        std::function<void(SettingsModelTest&)> setUp;
        std::optional<QString> warning;
    };
    const Case cases[] = {
        {"stopped, no hot key", [](SettingsModelTest&) {}, std::nullopt},
        {"registered", [](SettingsModelTest& t) { t.start(); }, std::nullopt},
        {"occupied",
         [](SettingsModelTest& t) {
             t.host.hotKeys->occupy(keyM, controlOption);
             t.start();
         },
         warning},
        {"unavailable",
         [](SettingsModelTest& t) {
             t.host.hotKeys->setAvailable(false);
             t.start();
         },
         warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feature->stop();
        host.hotKeys->release(keyM, controlOption);
        host.hotKeys->setAvailable(true);
        changed.clear();
        c.setUp(*this);
        EXPECT_EQ(keys.warning(), c.warning);
        if (c.warning) {
            EXPECT_GE(changed.count(), 1);
        }
    }
    // Stopping leaves no hot key, and no warning.
    feature->stop();
    EXPECT_EQ(keys.warning(), std::nullopt);
    // A combination refused before it was registered does not say another app holds it.
    EXPECT_EQ(
        Keys::panelWarning(HotKeyStatus::invalid(HotKeyCombo::ValidationError::reserved), u"x"_s),
        std::nullopt);
}

TEST_F(SettingsModelTest, TheAlertVolumeShowsWhatTheSystemHasAndHidesWhenItCannotBeRead) {
    Keys keys(*feature);
    host.audio->setAlertVolumeReading(std::nullopt);
    keys.appear();
    host.settle();
    EXPECT_FALSE(keys.showsAlert());
    EXPECT_EQ(keys.alertText(), std::nullopt);

    QSignalSpy changed(&keys, &Keys::alertChanged);
    host.audio->setAlertVolumeReading(75);
    keys.appear();
    host.settle();
    EXPECT_TRUE(keys.showsAlert());
    EXPECT_EQ(keys.alertValue(), 75);
    EXPECT_EQ(keys.alertText(), u"75 %"_s);
    EXPECT_EQ(changed.count(), 1);

    // The reading goes again when the system stops answering.
    host.audio->setAlertVolumeReading(std::nullopt);
    keys.appear();
    host.settle();
    EXPECT_FALSE(keys.showsAlert());
}

TEST_F(SettingsModelTest, AnAlertVolumeDragIsWrittenOnceWhenItEnds) {
    host.audio->setAlertVolumeReading(75);
    Keys keys(*feature);
    keys.appear();
    host.settle();
    const int writes = host.audio->writeCount();

    // Ending without a new value writes nothing.
    keys.endAlertDrag();
    host.settle();
    EXPECT_EQ(host.audio->writeCount(), writes);

    keys.dragAlert(30.2);
    keys.dragAlert(40.5);
    EXPECT_EQ(keys.alertDraft(), 41);
    EXPECT_EQ(keys.alertText(), u"41 %"_s);
    // A reading that arrives meanwhile does not move what the user drags.
    host.audio->setAlertVolumeReading(60);
    keys.appear();
    host.settle();
    EXPECT_EQ(keys.alertText(), u"41 %"_s);
    EXPECT_EQ(host.audio->writeCount(), writes);
    EXPECT_EQ(host.audio->writtenAlertVolume(), std::nullopt);

    keys.endAlertDrag();
    host.settle();
    EXPECT_EQ(host.audio->writeCount(), writes + 1);
    EXPECT_EQ(host.audio->writtenAlertVolume(), 41);
    EXPECT_EQ(keys.alertDraft(), std::nullopt);
    EXPECT_EQ(feature->alertVolume(), 41);
    EXPECT_EQ(keys.alertText(), u"41 %"_s);

    // Halves go away from zero; the ends of the slider stay in range.
    for (const auto& [dragged, shown] :
         {std::pair{0.49, 0}, std::pair{0.5, 1}, std::pair{99.5, 100}, std::pair{100.0, 100}}) {
        keys.dragAlert(dragged);
        EXPECT_EQ(keys.alertDraft(), shown) << dragged;
    }
}

TEST_F(SettingsModelTest, DensityAndStepShowTheFeaturesValueAndWriteEachChoiceAtOnce) {
    Keys keys(*feature);
    QStringList densities;
    for (const auto& choice : Keys::densityChoices()) {
        densities.append(choice.title);
    }
    EXPECT_EQ(densities, (QStringList{u"Compacto"_s, u"Cómodo"_s, u"Amplio"_s}));
    QStringList steps;
    for (const auto& choice : Keys::stepChoices()) {
        steps.append(choice.title);
    }
    EXPECT_EQ(steps, (QStringList{u"Grueso, 10 %"_s, u"Normal, 5 %"_s, u"Fino, 2 %"_s,
                                  u"Extrafino, 1 %"_s}));
    // Nothing stored: comfortable and normal.
    EXPECT_EQ(keys.densityIndex(), 1);
    EXPECT_EQ(keys.stepIndex(), 1);

    const QStringList storedDensities{u"compact"_s, u"comfortable"_s, u"spacious"_s};
    for (int i = 0; i < 3; ++i) {
        keys.chooseDensity(i);
        EXPECT_EQ(keys.densityIndex(), i);
        EXPECT_EQ(stored(u"density"_s), storedDensities[i]);
    }
    const QStringList storedSteps{u"10"_s, u"5"_s, u"2"_s, u"1"_s};
    for (int i = 0; i < 4; ++i) {
        keys.chooseStep(i);
        EXPECT_EQ(keys.stepIndex(), i);
        EXPECT_EQ(stored(u"step"_s), storedSteps[i]);
    }
    // A choice that is not in the menu changes nothing.
    keys.chooseStep(4);
    keys.chooseDensity(-1);
    EXPECT_EQ(stored(u"step"_s), u"1"_s);
    EXPECT_EQ(stored(u"density"_s), u"spacious"_s);
}

TEST_F(SettingsModelTest, EachActionShowsItsCombinationAndStatusInAFixedOrder) {
    // Only the last action has a combination, stored by an earlier run.
    defaults.setString(key(u"hotKey.mute"_s), u"40:6"_s);
    feature = makeFeature();
    start();
    Keys keys(*feature);
    QStringList titles;
    for (const Keys::Action& action : Keys::actions()) {
        titles.append(action.title);
    }
    EXPECT_EQ(titles, (QStringList{u"Subir volumen de la app"_s, u"Bajar volumen de la app"_s,
                                   u"Silenciar la app"_s}));
    EXPECT_EQ(Keys::actions().first().action, AppVolumeHotKeyAction::up);
    EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::up), std::nullopt);
    EXPECT_EQ(keys.hotKeyStatus(AppVolumeHotKeyAction::up), HotKeyStatus::none());
    const HotKeyCombo mute{keyK, HotKeyCombo::Modifiers(controlOption)};
    EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::mute), feature->label(mute));
    EXPECT_EQ(keys.hotKeyStatus(AppVolumeHotKeyAction::mute), HotKeyStatus::registered());

    QSignalSpy changed(&keys, &Keys::hotKeysChanged);
    const HotKeyCombo up{126, HotKeyCombo::Modifiers(controlOption)};
    EXPECT_EQ(keys.setHotKey(up, AppVolumeHotKeyAction::up), HotKeyStatus::registered());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::up), feature->label(up));
    EXPECT_EQ(stored(u"hotKey.up"_s), u"126:6"_s);

    EXPECT_EQ(keys.setHotKey(std::nullopt, AppVolumeHotKeyAction::mute), HotKeyStatus::none());
    EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::mute), std::nullopt);
    EXPECT_EQ(stored(u"hotKey.mute"_s), std::nullopt);
}

// The combinations are bound to keys' places, which another keyboard layout labels otherwise:
// under Dvorak the place of K types t, and M stays where it was.
TEST_F(SettingsModelTest, ALayoutChangeNamesTheCombinationsAnew) {
    defaults.setString(key(u"hotKey.mute"_s), u"40:6"_s);
    host.hotKeys->occupy(keyM, controlOption);
    feature = makeFeature();
    start();
    Keys keys(*feature);
    EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::mute), u"Super+Alt+K"_s);
    QSignalSpy hotKeys(&keys, &Keys::hotKeysChanged);
    QSignalSpy warning(&keys, &Keys::warningChanged);

    host.layout->setCharacter(keyK, u"t"_s);
    host.layout->announceChange();
    EXPECT_GE(hotKeys.count(), 1);
    EXPECT_GE(warning.count(), 1);
    EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::mute), u"Super+Alt+T"_s);
    ASSERT_TRUE(keys.warning());
    EXPECT_TRUE(keys.warning()->startsWith(u"Otra app ya usa Super+Alt+M,"_s))
        << keys.warning()->toStdString();
}

// The recorder of the clipboard settings, given this view's setter and fallback: what it says
// after each answer of the mixer.
TEST_F(SettingsModelTest, TheRecorderExplainsEachAnswerOfTheMixer) {
    start();
    Keys keys(*feature);
    const quint64 controlOptionFlags = InputEventFlags::control | InputEventFlags::alternate;
    struct Case {
        const char* name;
        std::function<void(SettingsModelTest&)> setUp;
        quint16 keyCode;
        quint64 flags;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"registered", [](SettingsModelTest&) {}, keyK, controlOptionFlags, std::nullopt},
        {"occupied", [](SettingsModelTest& t) { t.host.hotKeys->occupy(keyK, controlOption); },
         keyK, controlOptionFlags,
         u"Otra app ya usa este atajo. Elige otro. El panel sigue disponible con su atajo y "
         u"desde el icono de la bandeja del sistema."_s},
        {"unavailable", [](SettingsModelTest& t) { t.host.hotKeys->setAvailable(false); }, keyK,
         controlOptionFlags,
         u"El escritorio no permitió registrar este atajo. Prueba con otro. El panel sigue "
         u"disponible "
         u"con su atajo y desde el icono de la bandeja del sistema."_s},
        {"without a modifier", [](SettingsModelTest&) {}, keyK, 0,
         u"Incluye Super, o Alt junto con Ctrl, además de una tecla. Así no choca con los atajos "
         u"de las "
         u"apps ni con los caracteres que escribes."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.hotKeys->release(keyK, controlOption);
        host.hotKeys->setAvailable(true);
        keys.setHotKey(std::nullopt, AppVolumeHotKeyAction::down);
        c.setUp(*this);
        HotKeyRecorderModel recorder(
            Keys::actions()[1].title, Keys::recorderFallback,
            [&keys](const std::optional<HotKeyCombo>& combo) {
                return keys.setHotKey(combo, AppVolumeHotKeyAction::down);
            },
            host.hotKeys.get());
        recorder.pressButton();
        EXPECT_TRUE(recorder.handle(c.keyCode, c.flags));
        EXPECT_EQ(recorder.messageLine(), c.message);
        // A refused combination is not kept: the action still has none.
        EXPECT_EQ(keys.hotKeyLabel(AppVolumeHotKeyAction::down).has_value(), !c.message);
    }
}

// Every hot key of the program against every recorder: a combination one of them already has
// is refused without a try and named by the title of its page, whichever page records it;
// another program's combination keeps the general answer.
TEST_F(SettingsModelTest, ARecorderNamesTheProgramsOwnKeyWhicheverPageHasIt) {
    const HotKeyCombo::Modifiers both(controlOption);
    const HotKeyCombo history = HotKeyCombo::default_;
    const HotKeyCombo panel{keyM, both};
    const HotKeyCombo up{keyK, both};
    const HotKeyCombo free{38, both};
    const HotKeyCombo others{37, both};
    const HotKeyCombo changedHistory{11, both};
    const auto named = [](const QString& title) {
        return std::optional(u"Vellomira ya usa este atajo para «"_s + title + u"». Elige otro."_s);
    };
    const QString historyTitle = u"Abrir historial"_s;
    enum class Page { historyPage, mutePage, upPage };
    struct Case {
        const char* name;
        Page page;
        HotKeyCombo pressed;
        std::optional<QString> message;
        // The history's key is the one its user set before, not the first one.
        bool historyChanged = false;
    };
    const Case cases[] = {
        {"the history's key for mute", Page::mutePage, history, named(historyTitle)},
        {"the history's key as its user set it, for mute", Page::mutePage, changedHistory,
         named(historyTitle), true},
        {"the history's first key once it has another", Page::mutePage, history, std::nullopt,
         true},
        {"the panel's key for mute", Page::mutePage, panel,
         named(u"Abrir el panel del mezclador"_s)},
        {"another action's key for mute", Page::mutePage, up, named(u"Subir volumen de la app"_s)},
        {"an action's own key again", Page::upPage, up, std::nullopt},
        {"the panel's key for the history", Page::historyPage, panel,
         named(u"Abrir el panel del mezclador"_s)},
        {"an action's key for the history", Page::historyPage, up,
         named(u"Subir volumen de la app"_s)},
        {"the history's own key again", Page::historyPage, history, std::nullopt},
        {"a free key for the history", Page::historyPage, free, std::nullopt},
        {"another program's key for mute", Page::mutePage, others,
         u"Otra app ya usa este atajo. Elige otro. El panel sigue disponible con su atajo y "
         u"desde el icono de la bandeja del sistema."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setString(key(u"hotKey.up"_s), up.rawValue());
        defaults.remove(key(u"hotKey.mute"_s));
        feature = makeFeature();
        start();
        host.hotKeys->occupy(others.keyCode, others.modifiers.rawValue());
        test::FakeClipboardPanelFeature clipboard;
        clipboard.setHotKey(c.historyChanged ? changedHistory : history);
        clipboard.hotKeyRequests.clear();
        // The program's register, as the program fills it.
        OwnHotKeys own;
        own.add(ClipboardSettingsModel::hotKeyID, ClipboardSettingsModel::openHistoryTitle,
                [&clipboard] { return clipboard.settings().hotKey; });
        Keys::addHotKeys(own, *feature);
        Keys keys(*feature, &own);
        ClipboardSettingsModel historyPage(clipboard, true, true, {}, {}, &own);

        const AppVolumeHotKeyAction action =
            c.page == Page::upPage ? AppVolumeHotKeyAction::up : AppVolumeHotKeyAction::mute;
        const bool onHistory = c.page == Page::historyPage;
        HotKeyRecorderModel recorder(
            onHistory ? ClipboardSettingsModel::recorderTitle : QString(),
            onHistory ? ClipboardSettingsModel::recorderFallback : Keys::recorderFallback,
            [&](const std::optional<HotKeyCombo>& combo) {
                return onHistory ? historyPage.setHotKey(combo) : keys.setHotKey(combo, action);
            },
            host.hotKeys.get());
        recorder.setOwnUse([&](const HotKeyCombo& combo) {
            return onHistory ? historyPage.ownUse(combo) : keys.ownUse(combo, action);
        });
        const std::optional<QString> before = keys.hotKeyLabel(action);
        recorder.pressButton();
        EXPECT_TRUE(recorder.handle(c.pressed.keyCode,
                                    InputEventFlags::control | InputEventFlags::alternate));
        EXPECT_EQ(recorder.messageLine(), c.message);

        // A refused key is not tried, and every key stays where it was.
        const bool taken = c.message.has_value();
        if (onHistory) {
            EXPECT_EQ(clipboard.hotKeyRequests.size(), taken ? 0 : 1);
            EXPECT_EQ(clipboard.settings().hotKey, taken ? history : c.pressed);
        } else {
            EXPECT_EQ(keys.hotKeyLabel(action),
                      taken ? before : std::optional(feature->label(c.pressed)));
        }
        EXPECT_EQ(stored(u"hotKey.up"_s), up.rawValue());
        EXPECT_EQ(feature->combo(), panel);
        host.hotKeys->release(others.keyCode, others.modifiers.rawValue());
        feature->stop();
    }
}

// --- Output priority ---

TEST_F(SettingsModelTest, PriorityArrowsWorkWhereARowCanMove) {
    struct Case {
        const char* name;
        QStringList attached;
        // Per row: can move up, can move down.
        QList<std::pair<bool, bool>> arrows;
    };
    const Case cases[] = {
        {"no device", {}, {}},
        {"one device", {speakers}, {{false, false}}},
        {"three devices",
         {speakers, headphones, u"usb"_s},
         {{false, true}, {true, true}, {true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.audio->removeDevice(AudioSystem::Direction::output, speakers);
        for (const QString& uid : c.attached) {
            host.audio->addDevice(AudioSystem::Direction::output,
                                  test::MemoryMixerHost::device(uid, uid.toUpper()));
        }
        host.settle();
        Priority priority(*feature);
        priority.appear();
        const std::vector<Priority::Row> rows = priority.rows();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.arrows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].canMoveUp, c.arrows[static_cast<qsizetype>(i)].first) << i;
            EXPECT_EQ(rows[i].canMoveDown, c.arrows[static_cast<qsizetype>(i)].second) << i;
        }
        for (const QString& uid : c.attached) {
            host.audio->removeDevice(AudioSystem::Direction::output, uid);
        }
    }
}

TEST_F(SettingsModelTest, MovingARowUpMakesItFirstAndTheArrowsFollow) {
    addHeadphones();
    Priority priority(*feature);
    // The rows come from the devices attached when the view comes on screen.
    EXPECT_TRUE(priority.rows().empty());
    QSignalSpy changed(&priority, &Priority::rowsChanged);
    priority.appear();
    EXPECT_EQ(changed.count(), 1);
    std::vector<Priority::Row> rows = priority.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Priority::Row{speakers, u"Altavoces"_s, true, false, true,
                                      u"Subir Altavoces en la prioridad"_s,
                                      u"Bajar Altavoces en la prioridad"_s}));
    EXPECT_EQ(rows[1].uid, headphones);

    priority.moveUp(headphones);
    rows = priority.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].uid, headphones);
    EXPECT_FALSE(rows[0].canMoveUp);
    EXPECT_TRUE(rows[0].canMoveDown);
    EXPECT_EQ(rows[1].uid, speakers);
    EXPECT_TRUE(rows[1].canMoveUp);
    EXPECT_FALSE(rows[1].canMoveDown);
    EXPECT_EQ(stored(u"priority"_s), u"[{\"uid\":\"headphones\",\"name\":\"Auriculares\"},"
                                     u"{\"uid\":\"speakers\",\"name\":\"Altavoces\"}]"_s);
}

TEST_F(SettingsModelTest, ADisconnectedDeviceKeepsItsPlaceAndCanStillMove) {
    defaults.setString(key(u"priority"_s), u"[{\"uid\":\"headphones\",\"name\":\"Auriculares\"},"
                                           u"{\"uid\":\"speakers\",\"name\":\"Altavoces\"}]"_s);
    feature = makeFeature();
    Priority priority(*feature);
    priority.appear();
    std::vector<Priority::Row> rows = priority.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].uid, headphones);
    EXPECT_EQ(rows[0].name, u"Auriculares"_s);
    EXPECT_FALSE(rows[0].isConnected);
    EXPECT_TRUE(rows[1].isConnected);

    priority.moveDown(headphones);
    rows = priority.rows();
    EXPECT_EQ(rows[1].uid, headphones);
    EXPECT_FALSE(rows[1].isConnected);
    // Moving the last row further down keeps the order.
    priority.moveDown(headphones);
    EXPECT_EQ(priority.rows()[1].uid, headphones);
}

// --- Ignored applications and hidden devices ---

TEST_F(SettingsModelTest, AnEmptyListShowsNothing) {
    for (const RestoreList::List list :
         {RestoreList::List::ignoredApps, RestoreList::List::hiddenDevices}) {
        RestoreList model(*feature, list);
        EXPECT_FALSE(model.isShown());
        EXPECT_TRUE(model.rows().empty());
    }
}

TEST_F(SettingsModelTest, EntriesAreSortedByNameAsAPersonReadsThem) {
    defaults.setString(key(u"ignored"_s),
                       u"{\"org.z\":\"zeta\",\"org.a\":\"Ábaco\",\"org.b\":\"beta\","
                       u"\"org.c\":\"Alfa\",\"org.d\":\"Éter\"}"_s);
    feature = makeFeature();
    RestoreList ignored(*feature, RestoreList::List::ignoredApps);
    EXPECT_TRUE(ignored.isShown());
    EXPECT_EQ(ignored.heading(), u"Apps ignoradas"_s);
    QStringList names;
    for (const RestoreList::Row& row : ignored.rows()) {
        names.append(row.name);
    }
    EXPECT_EQ(names, (QStringList{u"Ábaco"_s, u"Alfa"_s, u"beta"_s, u"Éter"_s, u"zeta"_s}));
    EXPECT_EQ(ignored.rows().front(),
              (RestoreList::Row{u"org.a"_s, u"Ábaco"_s, u"Volver a mostrar Ábaco"_s}));
}

TEST_F(SettingsModelTest, TwoAppsOfTheSameNameAreEachGivenBackOnTheirOwn) {
    start();
    RestoreList ignored(*feature, RestoreList::List::ignoredApps);
    QSignalSpy changed(&ignored, &RestoreList::rowsChanged);
    // Ignored from their rows in the panel.
    feature->ignore(AppAudioRow{u"org.one.Player"_s, u"Player"_s, u"org.one.Player"_s, {101}});
    feature->ignore(AppAudioRow{u"org.two.Player"_s, u"Player"_s, u"org.two.Player"_s, {102}});
    EXPECT_EQ(changed.count(), 2);
    std::vector<RestoreList::Row> rows = ignored.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, u"org.one.Player"_s);
    EXPECT_EQ(rows[1].key, u"org.two.Player"_s);

    ignored.restore(u"org.two.Player"_s);
    rows = ignored.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, u"org.one.Player"_s);
    EXPECT_EQ(stored(u"ignored"_s), u"{\"org.one.Player\":\"Player\"}"_s);

    ignored.restore(u"org.one.Player"_s);
    EXPECT_FALSE(ignored.isShown());
    EXPECT_EQ(stored(u"ignored"_s), std::nullopt);
}

TEST_F(SettingsModelTest, HiddenInputAndOutputDevicesAreListedTogether) {
    addHeadphones();
    host.audio->addDevice(AudioSystem::Direction::input,
                          test::MemoryMixerHost::device(u"mic"_s, u"Micrófono"_s));
    start();
    // Hidden from their rows in the open panel.
    feature->beginObserving();
    host.settle();
    feature->hideDevice(u"mic"_s);
    feature->hideDevice(headphones);
    RestoreList hidden(*feature, RestoreList::List::hiddenDevices);
    EXPECT_EQ(hidden.heading(), u"Dispositivos ocultos"_s);
    std::vector<RestoreList::Row> rows = hidden.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"Auriculares"_s);
    EXPECT_EQ(rows[1].name, u"Micrófono"_s);

    hidden.restore(u"mic"_s);
    ASSERT_EQ(hidden.rows().size(), 1u);
    bool micListed = false;
    for (const OutputDevice& device : feature->inputDevices()) {
        micListed = micListed || device.uid == u"mic"_s;
    }
    EXPECT_TRUE(micListed);
}

} // namespace
} // namespace vellomira
