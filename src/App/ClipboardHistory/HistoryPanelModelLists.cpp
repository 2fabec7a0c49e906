// User lists from the panel, dragging entries out and onto lists, and the tiles' pictures.
#include "App/ClipboardHistory/HistoryPanelModel.h"

#include "Host/Launcher.h"
#include "Host/Scheduler.h"

#include <QPointer>

namespace vellomira {

namespace {

const QString newListName = QStringLiteral("Lista nueva");

QString cacheKey(const char* prefix, const QUuid& id) {
    return QLatin1String(prefix) + id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString HistoryPanelModel::thumbnailKey(const QUuid& id) {
    return cacheKey("t:", id);
}

QString HistoryPanelModel::sourceIconKey(const QUuid& id) {
    return cacheKey("s:", id);
}

QString HistoryPanelModel::fileIconKey(const QUuid& id) {
    return cacheKey("f:", id);
}

QString HistoryPanelModel::freshListName() const {
    QSet<QString> names;
    for (const ItemList& list : store().lists()) {
        names.insert(list.name);
    }
    if (!names.contains(newListName)) {
        return newListName;
    }
    for (int number = 2;; ++number) {
        const QString name = newListName + QLatin1Char(' ') + QString::number(number);
        if (!names.contains(name)) {
            return name;
        }
    }
}

void HistoryPanelModel::newList() {
    newList({});
}

void HistoryPanelModel::newList(const QList<QUuid>& adding) {
    setShowSidebar(true);
    const QUuid id = feature_.createList(freshListName());
    if (!adding.isEmpty()) {
        feature_.add(adding, id);
    }
    setEditingList(id);
}

void HistoryPanelModel::finishRenaming(const QUuid& id, const QString& name) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        feature_.renameList(id, trimmed);
    }
    if (editingList_ == id) {
        setEditingList(std::nullopt);
    }
}

void HistoryPanelModel::deleteList(const QUuid& id) {
    if (section_ == HistorySection::list(id)) {
        setSection(HistorySection::history());
    }
    feature_.deleteList(id);
}

namespace {

// One entry per type: a drop takes the data of the first dragged entry that has it.
std::vector<Pasteboard::Representation> eachTypeOnce(const std::vector<Pasteboard::Item>& items) {
    std::vector<Pasteboard::Representation> representations;
    QSet<QString> offered;
    for (const Pasteboard::Item& item : items) {
        for (const Pasteboard::Representation& representation : item) {
            if (!offered.contains(representation.type)) {
                offered.insert(representation.type);
                representations.push_back(representation);
            }
        }
    }
    return representations;
}

} // namespace

HistoryItemDrag::Payload HistoryPanelModel::dragProvider(const QUuid& id) {
    const QList<QUuid> ids = selection_.contains(id) ? selectedIDs() : QList<QUuid>{id};
    HistoryItemDrag::Payload payload;
    // The drag starts with a list of files read as far as its first file, which names the
    // formats; a drop that asks for the data reads it whole.
    payload.representations = eachTypeOnce(feature_.pasteboardItems(ids, true));
    const QPointer<ClipboardPanelFeature> feature(&feature_);
    payload.whole = [feature, ids] {
        ClipboardPanelFeature* alive = feature.data();
        return alive ? eachTypeOnce(alive->pasteboardItems(ids))
                     : std::vector<Pasteboard::Representation>();
    };
    payload.internal = HistoryItemDrag::encode(ids);
    return payload;
}

bool HistoryPanelModel::handleDrop(const QList<HistoryItemDrag::DroppedItem>& items,
                                   const QUuid& listID) {
    bool accepted = false;
    // The drop finishes even when the panel closed meanwhile: it holds the feature, not the
    // model.
    const QPointer<ClipboardPanelFeature> feature(&feature_);
    Scheduler& scheduler = services_.scheduler;
    for (const HistoryItemDrag::DroppedItem& item : items) {
        if (!item.hasInternalType || !item.load) {
            continue;
        }
        accepted = true;
        item.load([feature, &scheduler, listID](std::optional<QByteArray> data) {
            if (!data) {
                return;
            }
            const std::optional<QList<QUuid>> ids = HistoryItemDrag::decode(*data);
            if (!ids) {
                return;
            }
            scheduler.post([feature, ids = *ids, listID] {
                if (ClipboardPanelFeature* alive = feature.data()) {
                    alive->add(ids, listID);
                }
            });
        });
    }
    return accepted;
}

std::optional<QByteArray>
HistoryPanelModel::cachedImage(const QString& key,
                               const std::function<std::optional<QByteArray>()>& load) {
    if (const QByteArray* cached = imageCache_.object(key)) {
        return *cached;
    }
    std::optional<QByteArray> image = load();
    if (image) {
        // No picture is not remembered: the next tile asks again.
        imageCache_.insert(key, new QByteArray(*image), std::max<qsizetype>(1, image->size()));
    }
    return image;
}

std::optional<QByteArray> HistoryPanelModel::thumbnail(const QUuid& id) {
    return cachedImage(thumbnailKey(id), [&] { return feature_.thumbnail(id); });
}

std::optional<QByteArray> HistoryPanelModel::sourceIcon(const QUuid& id) {
    return cachedImage(sourceIconKey(id), [&] { return feature_.sourceIcon(id); });
}

std::optional<QByteArray> HistoryPanelModel::fileIcon(const ClipboardItem& item) {
    QString path;
    // The first line alone is read: an entry of many files has a line for each.
    for (const QStringView line : QStringView(item.text).tokenize(QLatin1Char('\n'))) {
        if (!line.isEmpty()) {
            path = line.toString();
            break;
        }
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return cachedImage(fileIconKey(item.id), [&] { return services_.launcher.fileIcon(path); });
}

std::optional<QString> HistoryPanelModel::revealedText(const QUuid& id) {
    if (const auto it = revealedTexts_.constFind(id); it != revealedTexts_.cend()) {
        return *it;
    }
    std::optional<QString> text = feature_.revealedText(id);
    revealedTexts_.insert(id, text);
    return text;
}

} // namespace vellomira
