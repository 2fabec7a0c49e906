// The panel's commands: choosing, cutting and deleting with undo, opening, the tile size and
// the status message.
#include "App/ClipboardHistory/HistoryPanelModel.h"

#include "App/ClipboardHistory/PanelSearchField.h"
#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Host/Announcer.h"
#include "Host/Scheduler.h"

#include <QPointer>
#include <algorithm>

namespace vellomira {

namespace {

const QString couldNotUse = QStringLiteral("No se pudo usar el elemento.");

// A message without a button goes away by itself after this many seconds.
constexpr double messageLifetime = 5.0;

QString command(const QString& key) {
    return HotKeyCombo::notation(HotKeyCombo::Modifiers::command, key);
}

} // namespace

void HistoryPanelModel::perform(const PanelCommand& command) {
    const QList<QUuid> selected = selectedIDs();
    const bool pasteByDefault =
        feature_.settings().chooseAction == ClipboardHistorySettings::ChooseAction::paste;
    switch (command.kind()) {
    case PanelCommand::Kind::chooseIndex: {
        const int n = command.index();
        if (n >= 1 && n <= visible_.size()) {
            const QUuid id = visible_[n - 1]->id;
            selectOnly(id);
            choose({id}, false, pasteByDefault);
        }
        break;
    }
    case PanelCommand::Kind::move:
        move(command.direction(), false);
        break;
    case PanelCommand::Kind::extend:
        move(command.direction(), true);
        break;
    case PanelCommand::Kind::choose:
        choose(selected, false, pasteByDefault);
        break;
    case PanelCommand::Kind::choosePlain:
        choose(selected, true, true);
        break;
    case PanelCommand::Kind::chooseAlternate:
        choose(selected, false, !pasteByDefault);
        break;
    case PanelCommand::Kind::copy:
        choose(selected, false, false);
        break;
    case PanelCommand::Kind::copyPlain:
        choose(selected, true, false);
        break;
    case PanelCommand::Kind::cut:
        if (!selected.isEmpty()) {
            cut(selected);
        }
        break;
    case PanelCommand::Kind::delete_:
        remove(selected);
        break;
    case PanelCommand::Kind::undo:
        if (!undoStack_.isEmpty()) {
            const Removal removal = undoStack_.takeLast();
            feature_.restore(removal);
            redoStack_.append(removal);
            reselect(removal.itemIDs());
        }
        break;
    case PanelCommand::Kind::redo:
        if (!redoStack_.isEmpty()) {
            const Removal removal = redoStack_.takeLast();
            undoStack_.append(feature_.remove(removal.itemIDs()));
        }
        break;
    case PanelCommand::Kind::selectAll: {
        QSet<QUuid> all;
        for (const ClipboardItem* item : std::as_const(visible_)) {
            all.insert(item->id);
        }
        selection_ = std::move(all);
        Q_EMIT selectionChanged();
        if (!focusID_ && !visible_.isEmpty()) {
            setFocus(visible_.first()->id);
        }
        break;
    }
    case PanelCommand::Kind::focusSearch:
        focusSearch(true);
        break;
    case PanelCommand::Kind::quickLook:
        onQuickLook();
        break;
    case PanelCommand::Kind::toggleFavorite:
        toggleFavorite(selected);
        break;
    case PanelCommand::Kind::newList:
        newList();
        break;
    case PanelCommand::Kind::open:
        open(selected);
        break;
    case PanelCommand::Kind::revealInFinder:
        reveal(selected);
        break;
    case PanelCommand::Kind::toggleSidebar:
        setShowSidebar(!showSidebar_);
        break;
    case PanelCommand::Kind::largerTiles:
        stepTileSize(+1);
        break;
    case PanelCommand::Kind::smallerTiles:
        stepTileSize(-1);
        break;
    case PanelCommand::Kind::toggleKeepOnTop:
        feature_.update([](ClipboardHistorySettings& s) { s.keepOnTop = !s.keepOnTop; });
        break;
    case PanelCommand::Kind::togglePause:
        feature_.setPaused(!feature_.isPaused());
        break;
    case PanelCommand::Kind::openSettings:
        onHide();
        onOpenSettings();
        break;
    case PanelCommand::Kind::close:
        onHide();
        break;
    }
}

void HistoryPanelModel::choose(const QList<QUuid>& ids, bool plain, bool paste) {
    if (ids.isEmpty()) {
        return;
    }
    const bool needsAccessibility = paste && !feature_.accessibilityGranted();
    const bool stayOpen = needsAccessibility || feature_.settings().keepOnTop;
    const std::optional<SourceApp> target = target_;
    if (!stayOpen) {
        // Hidden first, so the previous application can come to the front while the
        // pasteboard is written.
        onHide();
    }
    const QPointer<HistoryPanelModel> model(this);
    // Each callback reads the weak pointer once: each read may find the model gone.
    services_.scheduler.post([model, ids, plain, paste, target, needsAccessibility, stayOpen] {
        HistoryPanelModel* self = model.data();
        if (self == nullptr) {
            return;
        }
        self->feature_.choose(ids, plain, paste, target,
                              [model, needsAccessibility, stayOpen, target](ChooseOutcome outcome) {
                                  if (HistoryPanelModel* chosen = model.data()) {
                                      chosen->applyChooseOutcome(outcome, needsAccessibility,
                                                                 stayOpen, target);
                                  }
                              });
    });
}

void HistoryPanelModel::applyChooseOutcome(ChooseOutcome outcome, bool needsAccessibility,
                                           bool stayOpen, const std::optional<SourceApp>& target) {
    switch (outcome) {
    case ChooseOutcome::pasted:
    case ChooseOutcome::copied:
        return;
    case ChooseOutcome::copiedWithoutPaste:
        if (!stayOpen) {
            onReveal();
        }
        if (needsAccessibility) {
            // Linux has no permission to grant: only another session would let it paste.
            show(QStringLiteral("Copiado. Pulsa ") + command(QStringLiteral("V")) +
                     QStringLiteral(" para pegarlo: fuera de una sesión X11, Vellomira no puede "
                                    "pegar por ti."),
                 false, std::nullopt);
        } else {
            const ClipboardPanelFeature::ManualPaste manual =
                target ? feature_.manualPaste(*target)
                       : ClipboardPanelFeature::ManualPaste{true, std::nullopt};
            if (manual.targetGone) {
                show(
                    QStringLiteral("Copiado. La app donde estabas escribiendo ya no está abierta."),
                    false, std::nullopt);
            } else if (manual.keys) {
                // Still open, but it did not come to the front in time, or takes no paste of
                // what was chosen (a picture in a terminal): the user pastes it there.
                show(QStringLiteral("Copiado. Pulsa ") + *manual.keys +
                         QStringLiteral(" para pegarlo."),
                     false, std::nullopt);
            } else {
                // Its keys paste the primary selection, which holds the user's own text again:
                // no key of that window pastes what was copied.
                show(QStringLiteral("Copiado. La app donde estabas escribiendo no puede pegarlo."),
                     false, std::nullopt);
            }
        }
        return;
    case ChooseOutcome::failed:
        if (!stayOpen) {
            onReveal();
        }
        show(couldNotUse, true, std::nullopt);
        return;
    }
}

void HistoryPanelModel::cut(const QList<QUuid>& ids) {
    if (ids.isEmpty()) {
        return;
    }
    const QPointer<HistoryPanelModel> model(this);
    services_.scheduler.post([model, ids] {
        HistoryPanelModel* self = model.data();
        if (self == nullptr) {
            return;
        }
        self->feature_.choose(ids, false, false, std::nullopt, [model, ids](ChooseOutcome outcome) {
            HistoryPanelModel* chosen = model.data();
            if (chosen == nullptr) {
                return;
            }
            if (outcome == ChooseOutcome::copied) {
                chosen->remove(ids);
            } else {
                chosen->show(couldNotUse, true, std::nullopt);
            }
        });
    });
}

void HistoryPanelModel::remove(const QList<QUuid>& ids) {
    if (ids.isEmpty()) {
        return;
    }
    const std::optional<QUuid> next = neighborAfterRemoving(ids);
    Removal removal = feature_.remove(ids);
    const qsizetype removed = removal.entries.size();
    if (removed == 0) {
        // Every id named an entry that is gone already: there is nothing to undo or report.
        return;
    }
    undoStack_.append(std::move(removal));
    redoStack_.clear();
    if (next) {
        selectOnly(*next);
    }
    // The count is what was removed, not what was asked for: entries that vanished meanwhile
    // are not counted.
    const QString undo = QStringLiteral(" Pulsa ") + command(QStringLiteral("Z")) +
                         QStringLiteral(" para deshacer.");
    show(removed == 1 ? QStringLiteral("Elemento eliminado.") + undo
                      : QString::number(removed) + QStringLiteral(" elementos eliminados.") + undo,
         false, std::nullopt);
}

std::optional<QUuid> HistoryPanelModel::neighborAfterRemoving(const QList<QUuid>& ids) const {
    const QSet<QUuid> removing(ids.cbegin(), ids.cend());
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < visible_.size(); ++i) {
        if (removing.contains(visible_[i]->id)) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    }
    if (first < 0) {
        return std::nullopt;
    }
    for (qsizetype i = last + 1; i < visible_.size(); ++i) {
        if (!removing.contains(visible_[i]->id)) {
            return visible_[i]->id;
        }
    }
    for (qsizetype i = first - 1; i >= 0; --i) {
        if (!removing.contains(visible_[i]->id)) {
            return visible_[i]->id;
        }
    }
    return std::nullopt;
}

void HistoryPanelModel::reselect(const QList<QUuid>& ids) {
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QSet<QUuid> selection;
    std::optional<QUuid> first;
    for (const ClipboardItem* item : std::as_const(visible_)) {
        if (wanted.contains(item->id)) {
            selection.insert(item->id);
            if (!first) {
                first = item->id;
            }
        }
    }
    if (!first) {
        return;
    }
    selection_ = std::move(selection);
    anchorID_ = first;
    Q_EMIT selectionChanged();
    setFocus(first);
}

void HistoryPanelModel::open(const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
        const std::optional<ClipboardItem> item = store().item(id);
        if (item && !item->isPrivate && openableKinds().contains(item->kind)) {
            feature_.open(id);
        }
    }
}

void HistoryPanelModel::reveal(const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
        const std::optional<ClipboardItem> item = store().item(id);
        if (item && !item->isPrivate && revealableKinds().contains(item->kind)) {
            feature_.revealInFinder(id);
        }
    }
}

void HistoryPanelModel::toggleFavorite(const QList<QUuid>& ids) {
    if (ids.isEmpty()) {
        return;
    }
    const bool allFavorites = std::all_of(ids.cbegin(), ids.cend(), [this](const QUuid& id) {
        const std::optional<ClipboardItem> item = store().item(id);
        return item && item->isFavorite;
    });
    feature_.setFavorite(!allFavorites, ids);
}

void HistoryPanelModel::stepTileSize(int delta) {
    const auto& sizes = ClipboardHistorySettings::allTileSizes;
    const auto current = std::find(sizes.begin(), sizes.end(), feature_.settings().tileSize);
    const qsizetype index =
        std::clamp<qsizetype>((current - sizes.begin()) + delta, 0, qsizetype(sizes.size()) - 1);
    const ClipboardHistorySettings::TileSize size = sizes[static_cast<size_t>(index)];
    feature_.update([size](ClipboardHistorySettings& s) { s.tileSize = size; });
}

void HistoryPanelModel::show(const QString& text, bool isError,
                             std::optional<PanelMessage::Action> action) {
    const QUuid id = QUuid::createUuid();
    message_ = PanelMessage{id, text, isError, action};
    Q_EMIT messageChanged();
    services_.announcer.announce(text);
    if (action) {
        return;
    }
    const QPointer<HistoryPanelModel> model(this);
    services_.scheduler.schedule(messageLifetime, [model, id] {
        // A newer message has its own clearing: only this one is taken away.
        HistoryPanelModel* self = model.data();
        if (self != nullptr && self->message_ && self->message_->id == id) {
            self->clearMessage();
        }
    });
}

} // namespace vellomira
