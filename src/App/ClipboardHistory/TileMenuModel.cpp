#include "App/ClipboardHistory/TileMenuModel.h"

#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "Host/Launcher.h"

#include <QFileInfo>
#include <algorithm>

namespace vellomira {

namespace {

using Entry = TileMenuModel::Entry;

Entry action(const QString& title, std::function<void()> run, bool enabled = true) {
    Entry entry;
    entry.title = title;
    entry.run = std::move(run);
    entry.enabled = enabled;
    return entry;
}

Entry divider() {
    Entry entry;
    entry.kind = Entry::Kind::divider;
    return entry;
}

Entry submenu(const QString& title, QList<Entry> children) {
    Entry entry;
    entry.kind = Entry::Kind::submenu;
    entry.title = title;
    entry.children = std::move(children);
    return entry;
}

// The name a desktop shows for an application, else its entry's file name.
QString applicationTitle(Launcher& launcher, const QUrl& application) {
    if (const std::optional<QString> name = launcher.applicationName(application)) {
        return *name;
    }
    return QFileInfo(application.path()).completeBaseName();
}

} // namespace

TileMenuModel::TileMenuModel(HistoryPanelModel& model, ClipboardItem item)
    : model_(model), item_(std::move(item)) {}

QList<QUuid> TileMenuModel::ids() const {
    if (model_.selection().contains(item_.id)) {
        return model_.selectedIDs();
    }
    return {item_.id};
}

QList<Entry> TileMenuModel::entries() const {
    HistoryPanelModel& model = model_;
    ClipboardPanelFeature& feature = model.feature();
    const QList<QUuid> ids = this->ids();
    QList<ItemKind> kinds;
    bool othersOpen = false;
    for (const QUuid& id : ids) {
        if (const std::optional<ClipboardItem> item = model.store().item(id)) {
            kinds.append(item->kind);
            othersOpen = othersOpen || (id != item_.id &&
                                        HistoryPanelModel::openableKinds().contains(item->kind));
        }
    }
    const bool locked = item_.isPrivate && !feature.privateItemsAvailable();
    std::optional<QUuid> currentList;
    if (model.section().caseKind() == HistorySection::Kind::list) {
        currentList = model.section().listID();
    }
    const auto any = [&](const QSet<ItemKind>& set) {
        return std::any_of(kinds.cbegin(), kinds.cend(),
                           [&](ItemKind kind) { return set.contains(kind); });
    };
    const bool canOpen = any(HistoryPanelModel::openableKinds());
    const bool canReveal = any(HistoryPanelModel::revealableKinds());
    const bool isMail = item_.kind == ItemKind::email;
    const QUuid clicked = item_.id;

    QList<Entry> entries;
    entries.append(action(
        QStringLiteral("Pegar"), [&model, ids] { model.choose(ids, false, true); }, !locked));
    entries.append(action(
        QStringLiteral("Pegar sin formato"), [&model, ids] { model.choose(ids, true, true); },
        !locked));
    entries.append(action(
        QStringLiteral("Copiar"), [&model, ids] { model.choose(ids, false, false); }, !locked));
    entries.append(action(
        QStringLiteral("Copiar sin formato"), [&model, ids] { model.choose(ids, true, false); },
        !locked));
    entries.append(action(
        QStringLiteral("Cortar"), [&model, ids] { model.cut(ids); }, !locked));
    entries.append(divider());
    entries.append(action(item_.isFavorite ? QStringLiteral("Quitar de Favoritos")
                                           : QStringLiteral("Añadir a Favoritos"),
                          [&model, ids] { model.toggleFavorite(ids); }));

    QList<Entry> lists;
    for (const ItemList& list : model.store().lists()) {
        const QUuid listID = list.id;
        lists.append(action(list.name, [&feature, ids, listID] { feature.add(ids, listID); }));
    }
    if (!lists.isEmpty()) {
        lists.append(divider());
    }
    lists.append(action(QStringLiteral("Nueva lista…"), [&model, ids] { model.newList(ids); }));
    entries.append(submenu(QStringLiteral("Añadir a lista"), lists));
    if (currentList) {
        entries.append(
            action(QStringLiteral("Quitar de esta lista"), [&feature, ids, listID = *currentList] {
                feature.removeFromList(ids, listID);
            }));
    }

    if (!item_.isPrivate) {
        if (canOpen || canReveal || isMail) {
            entries.append(divider());
        }
        // Opening an address alone writes a mail to it, which "Redactar correo" already offers:
        // one entry for one action.
        if (canOpen && (!isMail || othersOpen)) {
            entries.append(action(QStringLiteral("Abrir"), [&model, ids] { model.open(ids); }));
            if (std::optional<Entry> with = openWith(model, clicked)) {
                entries.append(std::move(*with));
            }
        }
        if (canReveal) {
            entries.append(action(QStringLiteral("Mostrar en el gestor de archivos"),
                                  [&model, ids] { model.reveal(ids); }));
        }
        if (isMail) {
            entries.append(action(QStringLiteral("Redactar correo"),
                                  [&feature, clicked] { feature.composeEmail(clicked); }));
        }
    }

    entries.append(divider());
    Entry remove = action(QStringLiteral("Eliminar"), [&model, ids] { model.remove(ids); });
    remove.destructive = true;
    entries.append(remove);
    return entries;
}

std::optional<Entry> TileMenuModel::openWith(HistoryPanelModel& model, const QUuid& id) {
    ClipboardPanelFeature& feature = model.feature();
    const QList<QUrl> applications = feature.applications(id);
    if (applications.isEmpty()) {
        return std::nullopt;
    }
    QList<Entry> children;
    for (const QUrl& application : applications) {
        children.append(action(applicationTitle(model.launcher(), application),
                               [&feature, id, application] { feature.open(id, application); }));
    }
    return submenu(QStringLiteral("Abrir con"), children);
}

} // namespace vellomira
