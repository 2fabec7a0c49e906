#include "App/StatusMenuModel.h"

#include <algorithm>

namespace vellomira {

namespace {

using Item = StatusMenuModel::Item;
using Action = StatusMenuModel::Action;

Item item(const char* title, Action action, const char* key = "") {
    return Item{QString::fromUtf8(title), QString::fromUtf8(key), action, false, true, 0};
}

Item separator(int tag = 0) {
    return Item{{}, {}, Action::none, true, true, tag};
}

QString withShortcut(const QString& title, const std::optional<QString>& label) {
    return label ? title + QStringLiteral(" (") + *label + QLatin1Char(')') : title;
}

} // namespace

QList<Item> StatusMenuModel::fixedItems(bool hasUpdater) {
    Item updates =
        item("Buscar actualizaciones…", hasUpdater ? Action::checkForUpdates : Action::none);
    updates.isEnabled = hasUpdater;
    return {
        item("Abrir Vellomira", Action::openWindow),
        item("Ajustes…", Action::openSettings, ","),
        separator(),
        item("Acerca de Vellomira", Action::about),
        updates,
        separator(),
        item("Salir de Vellomira", Action::quit, "q"),
    };
}

QList<Item> StatusMenuModel::dynamicItems(const State& state) {
    QList<Item> items;
    if (state.clipboard) {
        Item open = item("Abrir historial", Action::openHistory);
        open.title = withShortcut(open.title, state.clipboard->hotKeyLabel);
        Item pause = item(state.clipboard->isPaused ? "Reanudar historial" : "Pausar historial",
                          Action::toggleHistoryPause);
        for (Item entry : {open, pause, separator()}) {
            entry.tag = clipboardTag;
            items.append(entry);
        }
    }
    if (state.mixer) {
        Item open = item("Abrir mezclador de volumen", Action::openVolume);
        open.title = withShortcut(open.title, state.mixer->shortcutLabel);
        for (Item entry : {open, separator()}) {
            entry.tag = mixerTag;
            items.append(entry);
        }
    }
    return items;
}

QStringList StatusMenuModel::withAccessKeys(const QStringList& titles) {
    QStringList marked;
    QString taken;
    for (const QString& title : titles) {
        QList<qsizetype> candidates;
        for (const bool wordStartsOnly : {true, false}) {
            for (qsizetype i = 0; i < title.size(); ++i) {
                const bool wordStart = i == 0 || !title[i - 1].isLetterOrNumber();
                if (title[i].isLetter() && wordStart == wordStartsOnly) {
                    candidates.append(i);
                }
            }
        }
        qsizetype chosen = -1;
        for (const qsizetype i : candidates) {
            if (!taken.contains(title[i].toLower())) {
                chosen = i;
                taken.append(title[i].toLower());
                break;
            }
        }
        QString text;
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (i == chosen) {
                text.append(QLatin1Char('&'));
            }
            text.append(title[i]);
            if (title[i] == QLatin1Char('&')) {
                text.append(QLatin1Char('&'));
            }
        }
        marked.append(text);
    }
    return marked;
}

QList<Item> StatusMenuModel::openMenu(bool hasUpdater, const State& state) {
    QList<Item> menu = fixedItems(hasUpdater);
    const QList<Item> dynamic = dynamicItems(state);
    for (qsizetype i = 0; i < dynamic.size(); ++i) {
        menu.insert(std::min(menu.size(), i + 3), dynamic[i]);
    }
    return menu;
}

QString StatusMenuModel::aboutCredits() {
    return QStringLiteral("Activa solo los ajustes que quieras usar. Puedes desactivarlos cuando "
                          "quieras desde esta ventana.\n\nTodas las funciones son gratis. Podrás "
                          "apoyar la app con una donación voluntaria.");
}

} // namespace vellomira
