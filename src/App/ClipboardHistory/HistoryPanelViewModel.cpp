#include "App/ClipboardHistory/HistoryPanelViewModel.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "App/ClipboardHistory/ClipboardStrings.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"

namespace vellomira {

using Size = ClipboardHistorySettings::TileSize;

const QString HistoryPanelViewModel::searchPlaceholder = QStringLiteral("Buscar en el historial");
const QString HistoryPanelViewModel::keepOnTopTitle = QStringLiteral("Mantener encima");
const QString HistoryPanelViewModel::keepOnTopHelp =
    QStringLiteral("Mantener encima (") +
    HotKeyCombo::notation(HotKeyCombo::Modifiers::option | HotKeyCombo::Modifiers::command,
                          QStringLiteral("K")) +
    QStringLiteral(")");
const QString HistoryPanelViewModel::viewOptionsTitle = QStringLiteral("Opciones de vista");
const QString HistoryPanelViewModel::tileSizeTitle = QStringLiteral("Tamaño de los elementos");
const QString HistoryPanelViewModel::alwaysShowInfoTitle =
    QStringLiteral("Mostrar siempre la información");

const QList<HistoryPanelViewModel::TileSizeChoice>& HistoryPanelViewModel::tileSizeChoices() {
    // The sign of the smaller size is the minus sign, not a hyphen.
    static const QList<TileSizeChoice> choices{
        {Size::small,
         QStringLiteral("Pequeño (") +
             HotKeyCombo::notation(HotKeyCombo::Modifiers::command, QStringLiteral("−")) +
             QStringLiteral(")")},
        {Size::medium, QStringLiteral("Mediano")},
        {Size::large,
         QStringLiteral("Grande (") +
             HotKeyCombo::notation(HotKeyCombo::Modifiers::command, QStringLiteral("+")) +
             QStringLiteral(")")},
    };
    return choices;
}

QString HistoryPanelViewModel::sidebarButtonLabel() const {
    return model_.showSidebar() ? QStringLiteral("Ocultar barra lateral")
                                : QStringLiteral("Mostrar barra lateral");
}

QString HistoryPanelViewModel::sidebarButtonHelp() const {
    return sidebarButtonLabel() + QStringLiteral(" (") +
           HotKeyCombo::notation(HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::command,
                                 QStringLiteral("S")) +
           QStringLiteral(")");
}

QString HistoryPanelViewModel::keepOnTopSymbol() const {
    return keepOnTop() ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

bool HistoryPanelViewModel::keepOnTop() const {
    return feature_.settings().keepOnTop;
}

void HistoryPanelViewModel::toggleSidebar() {
    model_.setShowSidebar(!model_.showSidebar());
}

void HistoryPanelViewModel::toggleKeepOnTop() {
    feature_.update([](ClipboardHistorySettings& s) { s.keepOnTop = !s.keepOnTop; });
}

Size HistoryPanelViewModel::tileSize() const {
    return feature_.settings().tileSize;
}

void HistoryPanelViewModel::setTileSize(Size size) {
    feature_.update([size](ClipboardHistorySettings& s) { s.tileSize = size; });
}

bool HistoryPanelViewModel::alwaysShowInfo() const {
    return feature_.settings().alwaysShowInfo;
}

void HistoryPanelViewModel::setAlwaysShowInfo(bool on) {
    feature_.update([on](ClipboardHistorySettings& s) { s.alwaysShowInfo = on; });
}

void HistoryPanelViewModel::setKeepOnTop(bool on) {
    feature_.update([on](ClipboardHistorySettings& s) { s.keepOnTop = on; });
}

HistoryPanelViewModel::EmptyState HistoryPanelViewModel::emptyState() const {
    if (HistoryPanelModel::isSearching(model_.query())) {
        return {QStringLiteral("magnifyingglass"), QStringLiteral("Sin resultados"),
                QStringLiteral("Prueba con otra palabra o cambia de sección.")};
    }
    const QString symbol = QStringLiteral("list.bullet.clipboard");
    const QString title = QStringLiteral("Aún no hay nada aquí");
    switch (model_.section().caseKind()) {
    case HistorySection::Kind::history: {
        std::optional<QString> shortcut;
        if (const std::optional<HotKeyCombo>& hotKey = feature_.settings().hotKey) {
            shortcut = feature_.label(*hotKey);
        }
        return {symbol, title, ClipboardStrings::emptyHistory(shortcut)};
    }
    case HistorySection::Kind::favorites:
        return {symbol, title,
                QStringLiteral("Marca un elemento con ") +
                    HotKeyCombo::notation(HotKeyCombo::Modifiers::command, QStringLiteral("D")) +
                    QStringLiteral(" para tenerlo siempre a mano.")};
    case HistorySection::Kind::list:
        return {symbol, title,
                QStringLiteral("Arrastra elementos a esta lista o usa su menú contextual.")};
    case HistorySection::Kind::app:
    case HistorySection::Kind::kind:
        break;
    }
    return {symbol, title, QStringLiteral("No hay elementos de este tipo ni de esta app.")};
}

QList<HistoryPanelViewModel::StatusRow> HistoryPanelViewModel::statusRows() const {
    QList<StatusRow> rows;
    if (feature_.isPaused()) {
        rows.append({StatusRow::Kind::paused, QStringLiteral("Captura en pausa"),
                     QStringLiteral("pause.circle.fill"), QStringLiteral("Reanudar")});
    }
    if (const std::optional<PanelMessage>& message = model_.message()) {
        std::optional<QString> button;
        if (message->action == PanelMessage::Action::grantAccessibility) {
            button = QStringLiteral("Permitir que pegue por mí…");
        }
        rows.append({StatusRow::Kind::message, message->text,
                     message->isError ? QStringLiteral("exclamationmark.triangle")
                                      : QStringLiteral("info.circle"),
                     button});
    }
    const HotKeyStatus::Kind hotKey = feature_.hotKeyStatus().kind();
    if (hotKey == HotKeyStatus::Kind::occupied || hotKey == HotKeyStatus::Kind::unavailable) {
        rows.append({StatusRow::Kind::hotKey, hotKeyProblemText(),
                     QStringLiteral("keyboard.badge.ellipsis"), QStringLiteral("Ajustes")});
    }
    if (!feature_.privateItemsAvailable()) {
        rows.append(
            {StatusRow::Kind::keychain,
             QStringLiteral(
                 "No se puede leer la clave del depósito de claves del escritorio: los elementos "
                 "privados no están disponibles."),
             QStringLiteral("lock.slash"), std::nullopt});
    }
    return rows;
}

QString HistoryPanelViewModel::hotKeyProblemText() const {
    const std::optional<HotKeyCombo>& hotKey = feature_.settings().hotKey;
    if (feature_.hotKeyStatus().kind() == HotKeyStatus::Kind::occupied && hotKey) {
        return QStringLiteral("Otra app ya usa %1. Elige otro atajo en Ajustes.")
                   .arg(feature_.label(*hotKey)) +
               QStringLiteral(
                   " El panel sigue disponible desde el icono de la bandeja del sistema.");
    }
    return QStringLiteral("El atajo global no está disponible. El panel sigue disponible desde el "
                          "icono de la bandeja "
                          "del sistema.");
}

void HistoryPanelViewModel::resume() {
    feature_.setPaused(false);
}

void HistoryPanelViewModel::grantAccessibility() {
    model_.clearMessage();
    model_.onGrantAccessibility();
}

void HistoryPanelViewModel::openSettings() {
    model_.perform(PanelCommand::Kind::openSettings);
}

} // namespace vellomira
