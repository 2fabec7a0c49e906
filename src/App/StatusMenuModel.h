#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vellomira {

// The rules of the status item's menu: seven fixed items, and the clipboard and mixer items
// rebuilt from the current state each time the menu opens, inserted after "Ajustes…" and its
// separator.
namespace StatusMenuModel {

inline constexpr int clipboardTag = 7301;
inline constexpr int mixerTag = 7302;

enum class Action {
    none,
    openWindow,
    openSettings,
    about,
    checkForUpdates,
    quit,
    openHistory,
    toggleHistoryPause,
    openVolume,
};

struct Item {
    // Empty for a separator.
    QString title;
    // A key with the command modifier ("," or "q"), empty for none.
    QString key;
    Action action = Action::none;
    bool isSeparator = false;
    bool isEnabled = true;
    int tag = 0;

    friend bool operator==(const Item&, const Item&) = default;
};

// What the dynamic items are built from, read when the menu opens.
struct State {
    struct Clipboard {
        bool isPaused = false;
        // The label of the history's hot key, when one is set (registered or not).
        std::optional<QString> hotKeyLabel;
    };
    struct Mixer {
        // The panel's hot-key label, only while its registration succeeded.
        std::optional<QString> shortcutLabel;
    };
    // Present while the clipboard history exists and runs.
    std::optional<Clipboard> clipboard;
    // Present while the mixer exists and runs.
    std::optional<Mixer> mixer;
};

QList<Item> fixedItems(bool hasUpdater);
QList<Item> dynamicItems(const State& state);
// The fixed items with the dynamic ones inserted: item i of the dynamic list goes to position
// min(size, i + 3).
QList<Item> openMenu(bool hasUpdater, const State& state);

// The titles of one menu, or of a menu bar, each with an access key ("&Archivo"), as menus on
// Linux have: the first letter of a word that no earlier title took, else its first other
// letter not taken; none where every letter is. An "&" of the title itself stays a character.
QStringList withAccessKeys(const QStringList& titles);

// The credits of the about box.
QString aboutCredits();

} // namespace StatusMenuModel

} // namespace vellomira
