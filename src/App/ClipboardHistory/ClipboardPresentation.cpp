#include "App/ClipboardHistory/ClipboardPresentation.h"

namespace vellomira::ClipboardPresentation {

QString title(ItemKind kind) {
    switch (kind) {
    case ItemKind::text:
        return QStringLiteral("Texto");
    case ItemKind::richText:
        return QStringLiteral("Texto con formato");
    case ItemKind::link:
        return QStringLiteral("Enlace");
    case ItemKind::email:
        return QStringLiteral("Correo");
    case ItemKind::color:
        return QStringLiteral("Color");
    case ItemKind::code:
        return QStringLiteral("Código");
    case ItemKind::table:
        return QStringLiteral("Tabla");
    case ItemKind::image:
        return QStringLiteral("Imagen");
    case ItemKind::screenshot:
        return QStringLiteral("Captura de pantalla");
    case ItemKind::file:
        return QStringLiteral("Archivo");
    case ItemKind::files:
        return QStringLiteral("Archivos");
    case ItemKind::folder:
        return QStringLiteral("Carpeta");
    case ItemKind::audio:
        return QStringLiteral("Audio");
    case ItemKind::video:
        return QStringLiteral("Video");
    case ItemKind::calendarEvent:
        return QStringLiteral("Evento de calendario");
    case ItemKind::appContent:
        return QStringLiteral("Contenido de otra app");
    case ItemKind::other:
        return QStringLiteral("Otro");
    }
    return QString();
}

QString symbol(ItemKind kind) {
    switch (kind) {
    case ItemKind::text:
    case ItemKind::richText:
        return QStringLiteral("text.alignleft");
    case ItemKind::link:
        return QStringLiteral("link");
    case ItemKind::email:
        return QStringLiteral("envelope");
    case ItemKind::color:
        return QStringLiteral("paintpalette");
    case ItemKind::code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ItemKind::table:
        return QStringLiteral("tablecells");
    case ItemKind::image:
        return QStringLiteral("photo");
    case ItemKind::screenshot:
        return QStringLiteral("camera.viewfinder");
    case ItemKind::file:
        return QStringLiteral("doc");
    case ItemKind::files:
        return QStringLiteral("doc.on.doc");
    case ItemKind::folder:
        return QStringLiteral("folder");
    case ItemKind::audio:
        return QStringLiteral("waveform");
    case ItemKind::video:
        return QStringLiteral("film");
    case ItemKind::calendarEvent:
        return QStringLiteral("calendar");
    case ItemKind::appContent:
        return QStringLiteral("shippingbox");
    case ItemKind::other:
        return QStringLiteral("questionmark.square.dashed");
    }
    return QString();
}

} // namespace vellomira::ClipboardPresentation
