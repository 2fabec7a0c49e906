#include "App/FeatureCatalog.h"

#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"

namespace vellomira {

namespace {

FeatureCategory category(const char* id, const char* title, const char* symbol) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(symbol)};
}

// Texts are joined from pieces so that every key combination they name comes from the one
// function that writes combinations.
FeaturePresentation row(const char* id, const QString& title, const QString& summary,
                        const QString& details, const char* symbol, FeatureCategory group,
                        const QString& permissionNote) {
    return {QString::fromUtf8(id), title,         summary, details, QString::fromUtf8(symbol),
            std::move(group),      permissionNote};
}

QString keys(HotKeyCombo::Modifiers modifiers, const char* key) {
    return HotKeyCombo::notation(modifiers, QString::fromUtf8(key));
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The key at its place on a US keyboard.
QString usLabel(const HotKeyCombo& combo) {
    return HotKeyCombo::notation(
        combo.modifiers, KeyboardLayout::ansiFallbackLabel(combo.keyCode).value_or(QString()));
}

} // namespace

QList<FeaturePresentation> FeatureCatalog::entries(const HotKeyLabel& label) {
    using Modifiers = HotKeyCombo::Modifiers;
    // Ctrl+X and Ctrl+V name the letters that cut and paste, whatever key types them; the
    // panels' hot keys are bound to a key's place, which the layout labels.
    const QString cut = keys(Modifiers::command, "X");
    const QString paste = keys(Modifiers::command, "V");
    const HotKeyLabel named = label ? label : HotKeyLabel(usLabel);
    const QString history = named(HotKeyCombo::default_);
    const QString mixer = named(HotKeyCombos::appVolume);
    const QString option = keys(Modifiers::option, "");
    return {
        row("right-click-focus", text("Activar ventanas con clic derecho"),
            text("Haz clic derecho sobre otra ventana para activarla y abrir su menú."),
            text("En Linux\nCon algunos gestores de ventanas, hacer clic derecho en una ventana "
                 "que no estás usando abre su menú sin activar esa ventana.\n\nComo en "
                 "Windows\nVellomira activa la ventana con el mismo clic derecho que abre su menú. "
                 "Así no necesitas hacer clic izquierdo primero.\n\nTen en cuenta\nSi mueves el "
                 "puntero y haces clic muy rápido, puede que tengas que repetirlo. Si la ventana "
                 "cambia o desaparece, Vellomira no enviará el clic a otra ventana. No todas las "
                 "ventanas son compatibles."),
            "cursorarrow.click.2", category("windows", "Ventanas", "macwindow"),
            text("Necesita una sesión X11 para activar la ventana que está bajo el puntero.")),
        row("finder-cut", text("Cortar y pegar en el gestor de archivos"),
            text("Selecciona archivos o carpetas, pulsa ") + cut + text(" y luego ") + paste +
                text(" donde quieras moverlos."),
            text("En Linux\nTu gestor de archivos ya corta con ") + cut + text(" y pega con ") +
                paste +
                text(": esta utilidad es para el Finder de macOS y aquí no está disponible.\n\n"
                     "Como en Windows\nEn el Explorador de archivos usas Ctrl+X para cortar y "
                     "Ctrl+V para pegar. Tu gestor de archivos ya mueve archivos así.\n\nTen en "
                     "cuenta\nLos archivos se quedan donde están hasta que los pegues. Puedes "
                     "cambiar a otra app antes de pegar; el corte sigue preparado. Pulsa Esc en el "
                     "gestor de archivos para cancelarlo. Copiar otra cosa también lo cancela.\n\n"
                     "Solo funciona con archivos y carpetas en el gestor de archivos. Al escribir "
                     "o renombrar, los atajos siguen funcionando como siempre.\n\nVellomira no "
                     "cambia tus atajos. Si otra app usa ") +
                cut + text(" o ") + paste +
                text(" como atajo global, puede interferir aunque estés en el gestor de "
                     "archivos."),
            "scissors", category("files", "Archivos", "folder"),
            text("Necesita una sesión X11 para recibir ") + cut + text(" y ") + paste +
                text(" en el gestor de archivos.")),
        row("finder-keys", text("Teclas de Windows en el gestor de archivos"),
            text("Enter abre, F2 renombra y Supr manda a la Papelera, como en el Explorador de "
                 "archivos."),
            text("En Linux\nTu gestor de archivos ya abre con Enter, renombra con F2 y manda a la "
                 "Papelera con Supr: esta utilidad es para el Finder de macOS y aquí no está "
                 "disponible.\n\nComo en Windows\nEnter abre el archivo o entra en la carpeta, F2 "
                 "cambia el nombre y Supr manda lo seleccionado a la Papelera. Puedes desmarcar "
                 "cualquiera de las tres.\n\nTen en cuenta\nSolo funciona en la lista de archivos "
                 "del gestor de archivos. Al escribir, renombrar o buscar, las teclas funcionan "
                 "como siempre.\n\nSupr no borra nada definitivamente: "
                 "lo que mandes a la Papelera se puede recuperar. Con varias carpetas "
                 "seleccionadas, Enter abre una ventana por carpeta."),
            "keyboard", category("files", "Archivos", "folder"),
            text("Necesita una sesión X11 para recibir Enter, F2 y Supr en el gestor de "
                 "archivos.")),
        row("clipboard-history", text("Historial del portapapeles"),
            text("Pulsa ") + history +
                text(" para ver lo que copiaste y pegarlo donde estás escribiendo, como con "
                     "Windows + V."),
            text("En Linux\nEl portapapeles solo guarda lo último que copiaste: al copiar algo "
                 "nuevo, lo anterior se pierde.\n\nComo en Windows\nWindows + V abre el Historial "
                 "del Portapapeles. En Vellomira lo abres con ") +
                history +
                text(", o con el atajo que elijas aquí: aparece un panel con lo que copiaste "
                     "(texto, enlaces, imágenes, archivos y más). Por ejemplo, estás escribiendo "
                     "un correo, pulsas ") +
                history +
                text(", eliges un elemento con las flechas e Intro, y aparece en el correo donde "
                     "estaba el cursor.\n\nTen en cuenta\nPara pegar donde estabas escribiendo, "
                     "Vellomira necesita una sesión X11. Sin ella, el elemento se copia y lo pegas "
                     "tú con ") +
                paste +
                text(".\n\nEl historial se guarda solo en este ordenador, sin cuenta ni servicios "
                     "externos, y se conserva aunque apagues la utilidad. Los elementos que "
                     "marques como Favoritos o guardes en una lista no caducan ni se borran al "
                     "vaciar el historial.\n\nLas contraseñas que los gestores marcan como ocultas "
                     "no se guardan, salvo que lo permitas en Más opciones; en ese caso quedan "
                     "cifradas y ocultas hasta que mantienes ") +
                option +
                text(". Algunas apps no marcan su contenido: si vas a copiar algo delicado, pausa "
                     "el historial desde el icono de la bandeja del sistema.\n\nVellomira revisa "
                     "el portapapeles cada medio segundo. Si copias dos veces seguidas muy rápido, "
                     "solo se guarda la última. Otro gestor del portapapeles puede estar abierto a "
                     "la vez."),
            "list.bullet.clipboard", category("clipboard", "Portapapeles", "doc.on.clipboard"),
            text("Una sesión X11 es opcional: con ella, Vellomira pega por ti donde estabas "
                 "escribiendo.")),
        row("app-volume", text("Mezclador de volumen"),
            text("Baja o silencia una app sin tocar el volumen de las demás."),
            text("Pulsa ") + mixer +
                text(" para abrir el panel. Aparecen tus apps abiertas, cada una con su control; "
                     "las que están sonando van primero. Vellomira recuerda el nivel de cada "
                     "app."),
            "slider.horizontal.3", category("sound", "Sonido", "speaker.wave.2"),
            text("No necesita ningún permiso del sistema. La primera vez que cambies un volumen, "
                 "Vellomira te explicará qué hace con el sonido de tus apps.")),
    };
}

} // namespace vellomira
