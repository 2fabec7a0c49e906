#include "App/StatusMenuModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

using namespace StatusMenuModel;

QStringList titles(const QList<Item>& items) {
    QStringList titles;
    for (const Item& item : items) {
        titles.append(item.isSeparator ? u"—"_s : item.title);
    }
    return titles;
}

TEST(StatusMenuModelTest, WithNothingRunningTheMenuHoldsTheSevenFixedItems) {
    const QList<Item> menu = openMenu(false, {});
    EXPECT_EQ(titles(menu),
              (QStringList{u"Abrir Vellomira"_s, u"Ajustes…"_s, u"—"_s, u"Acerca de Vellomira"_s,
                           u"Buscar actualizaciones…"_s, u"—"_s, u"Salir de Vellomira"_s}));
    EXPECT_EQ(menu[1].key, u","_s);
    EXPECT_EQ(menu[6].key, u"q"_s);
    EXPECT_EQ(menu[6].action, Action::quit);
    // Without an updater the update item stays, disabled and without an action.
    EXPECT_FALSE(menu[4].isEnabled);
    EXPECT_EQ(menu[4].action, Action::none);
    EXPECT_TRUE(openMenu(true, {})[4].isEnabled);
    EXPECT_EQ(openMenu(true, {})[4].action, Action::checkForUpdates);
}

TEST(StatusMenuModelTest, BothUtilitiesRunningInsertTheirItemsAfterSettings) {
    State state;
    state.clipboard = State::Clipboard{false, u"Super+Alt+V"_s};
    state.mixer = State::Mixer{u"Super+Alt+M"_s};
    const QList<Item> menu = openMenu(false, state);
    EXPECT_EQ(titles(menu),
              (QStringList{u"Abrir Vellomira"_s, u"Ajustes…"_s, u"—"_s,
                           u"Abrir historial (Super+Alt+V)"_s, u"Pausar historial"_s, u"—"_s,
                           u"Abrir mezclador de volumen (Super+Alt+M)"_s, u"—"_s,
                           u"Acerca de Vellomira"_s, u"Buscar actualizaciones…"_s, u"—"_s,
                           u"Salir de Vellomira"_s}));
    for (int i = 3; i <= 5; ++i) {
        EXPECT_EQ(menu[i].tag, clipboardTag);
        EXPECT_TRUE(menu[i].key.isEmpty());
    }
    EXPECT_EQ(menu[6].tag, mixerTag);
    EXPECT_EQ(menu[7].tag, mixerTag);
}

TEST(StatusMenuModelTest, ClipboardItemsFollowPauseAndHotKey) {
    State state;
    state.clipboard = State::Clipboard{true, std::nullopt};
    const QList<Item> items = dynamicItems(state);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, u"Abrir historial"_s);
    EXPECT_EQ(items[0].action, Action::openHistory);
    EXPECT_EQ(items[1].title, u"Reanudar historial"_s);
    EXPECT_EQ(items[1].action, Action::toggleHistoryPause);
}

TEST(StatusMenuModelTest, OnlyTheMixerRunningSitsAtThreeAndFour) {
    State state;
    state.mixer = State::Mixer{std::nullopt};
    const QList<Item> menu = openMenu(false, state);
    EXPECT_EQ(menu[3].title, u"Abrir mezclador de volumen"_s);
    EXPECT_EQ(menu[3].action, Action::openVolume);
    EXPECT_TRUE(menu[4].isSeparator);
    EXPECT_EQ(menu.size(), 9);
}

TEST(StatusMenuModelTest, AccessKeysAreTheFirstLettersNoEarlierTitleTook) {
    struct Case {
        QStringList titles;
        QStringList marked;
    };
    const Case cases[] = {
        {{u"Vellomira"_s, u"Archivo"_s, u"Ventana"_s},
         {u"&Vellomira"_s, u"&Archivo"_s, u"V&entana"_s}},
        // A word's first letter before any other letter, whatever its case.
        {{u"Abrir Vellomira"_s, u"Ajustes…"_s, u"Acerca de Vellomira"_s, u"Salir de Vellomira"_s},
         {u"&Abrir Vellomira"_s, u"A&justes…"_s, u"Acerca &de Vellomira"_s,
          u"&Salir de Vellomira"_s}},
        // Separators (empty titles), a title's own "&", and a title with no letter left.
        {{QString(), u"Sonido & imagen"_s, u"so"_s, u"12"_s},
         {QString(), u"&Sonido && imagen"_s, u"s&o"_s, u"12"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusMenuModel::withAccessKeys(c.titles), c.marked)
            << c.titles.join(u'|').toStdString();
    }
}

} // namespace
} // namespace vellomira
