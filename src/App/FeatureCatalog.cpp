#include "App/FeatureCatalog.h"

namespace vellomira {

namespace {

FeatureCategory category(const char* id, const char* title, const char* symbol) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(symbol)};
}

FeaturePresentation row(const char* id, const char* title, const char* summary, const char* details,
                        const char* symbol, FeatureCategory group, const char* permissionNote) {
    return {QString::fromUtf8(id),
            QString::fromUtf8(title),
            QString::fromUtf8(summary),
            QString::fromUtf8(details),
            QString::fromUtf8(symbol),
            std::move(group),
            QString::fromUtf8(permissionNote)};
}

} // namespace

const QList<FeaturePresentation>& FeatureCatalog::entries() {
    static const QList<FeaturePresentation> entries{
        row("right-click-focus", "Activar ventanas con clic derecho",
            "Haz clic derecho sobre otra ventana para activarla y abrir su menú.",
            "En macOS\nHacer clic derecho en una ventana que no estás usando puede abrir su menú "
            "sin activar esa ventana.\n\nComo en Windows\nVellomira activa la ventana con el mismo "
            "clic derecho que abre su menú. Así no necesitas hacer clic izquierdo primero.\n\nTen "
            "en cuenta\nSi mueves el puntero y haces clic muy rápido, puede que tengas que "
            "repetirlo. Si la ventana cambia o desaparece, Vellomira no enviará el clic a otra "
            "ventana. No todas las ventanas son compatibles.",
            "cursorarrow.click.2", category("windows", "Ventanas", "macwindow"),
            "Usa Accesibilidad para activar la ventana que está bajo el puntero."),
        row("finder-cut", "Cortar y pegar en Finder",
            "Selecciona archivos o carpetas, pulsa ⌘X y luego ⌘V donde quieras moverlos.",
            "En macOS\nFinder no permite cortar archivos con ⌘X. Para moverlos con el teclado, "
            "debes copiarlos con ⌘C y usar ⌥⌘V en el destino.\n\nComo en Windows\nEn el Explorador "
            "de archivos usas Ctrl+X para cortar y Ctrl+V para pegar. Vellomira trae esa misma "
            "forma de mover archivos a Finder, usando ⌘X y ⌘V.\n\nTen en cuenta\nLos archivos se "
            "quedan donde están hasta que los pegues. Puedes cambiar a otra app antes de pegar; el "
            "corte sigue preparado. Pulsa Esc en Finder para cancelarlo. Copiar otra cosa también "
            "lo cancela.\n\nSolo funciona con archivos y carpetas en Finder. Al escribir o "
            "renombrar, los atajos siguen funcionando como siempre.\n\nVellomira no cambia tus "
            "atajos. Si otra app usa ⌘X o ⌘V como atajo global, puede interferir aunque estés en "
            "Finder.",
            "scissors", category("files", "Archivos", "folder"),
            "Usa Accesibilidad para recibir ⌘X y ⌘V en Finder y comprobar tu selección."),
        row("finder-keys", "Teclas de Windows en Finder",
            "Enter abre, F2 renombra y Supr manda a la Papelera, como en el Explorador de "
            "archivos.",
            "En macOS\nEn Finder, Enter cambia el nombre del archivo y ni F2 ni Supr hacen nada. "
            "Para abrir se usa ⌘↓ y para mandar a la Papelera, ⌘⌫.\n\nComo en Windows\nEnter abre "
            "el archivo o entra en la carpeta, F2 cambia el nombre y Supr manda lo seleccionado a "
            "la Papelera. Puedes desmarcar cualquiera de las tres.\n\nTen en cuenta\nSolo funciona "
            "en la lista de archivos de Finder. Al escribir, renombrar o buscar, las teclas "
            "funcionan como siempre.\n\nEn los teclados de Mac, F2 sube el brillo: pulsa Fn+F2 o "
            "usa las teclas de función como estándar. En los portátiles, Supr es Fn+⌫.\n\nSupr no "
            "borra nada definitivamente: lo que mandes a la Papelera se puede recuperar. Con "
            "varias carpetas seleccionadas, Enter abre una ventana por carpeta.\n\nVellomira usa "
            "⌘↓ y ⌘⌫ de Finder. Si cambiaste esos atajos, las teclas harán lo que configuraste.",
            "keyboard", category("files", "Archivos", "folder"),
            "Usa Accesibilidad para recibir Enter, F2 y Supr en Finder."),
        row("clipboard-history", "Historial del portapapeles",
            "Pulsa ⌃⌥V para ver lo que copiaste y pegarlo donde estás escribiendo, como con "
            "Windows + V.",
            "En macOS\nEl portapapeles solo guarda lo último que copiaste: al copiar algo nuevo, "
            "lo anterior se pierde.\n\nComo en Windows\nWindows + V abre el Historial del "
            "Portapapeles. En Vellomira lo abres con ⌃⌥V, o con el atajo que elijas aquí: aparece "
            "un panel con lo que copiaste (texto, enlaces, imágenes, archivos y más). Por ejemplo, "
            "estás escribiendo un correo, pulsas ⌃⌥V, eliges un elemento con las flechas y ↩, y "
            "aparece en el correo donde estaba el cursor.\n\nTen en cuenta\nPara pegar donde "
            "estabas escribiendo, Vellomira necesita el permiso de Accesibilidad. Sin él, el "
            "elemento se copia y lo pegas tú con ⌘V.\n\nEl historial se guarda solo en este Mac, "
            "sin cuenta ni servicios externos, y se conserva aunque apagues la utilidad. Los "
            "elementos que marques como Favoritos o guardes en una lista no caducan ni se borran "
            "al "
            "vaciar el historial.\n\nLas contraseñas que los gestores marcan como ocultas no se "
            "guardan, salvo que lo permitas en Más opciones; en ese caso quedan cifradas y ocultas "
            "hasta que mantienes ⌥. Algunas apps no marcan su contenido: si vas a copiar algo "
            "delicado, pausa el historial desde la barra de menú.\n\nVellomira revisa el "
            "portapapeles cada medio segundo. Si copias dos veces seguidas muy rápido, solo se "
            "guarda la última. Otro gestor del portapapeles puede estar abierto a la vez.",
            "list.bullet.clipboard", category("clipboard", "Portapapeles", "doc.on.clipboard"),
            "Accesibilidad es opcional: con ella, Vellomira pega por ti donde estabas "
            "escribiendo."),
        row("app-volume", "Mezclador de volumen",
            "Baja o silencia una app sin tocar el volumen de las demás.",
            "Pulsa ⌃⌥M para abrir el panel. Aparecen tus apps abiertas, cada una con su control; "
            "las que están sonando van primero. Vellomira recuerda el nivel de cada app.",
            "slider.horizontal.3", category("sound", "Sonido", "speaker.wave.2"),
            "No necesita Accesibilidad. La primera vez que cambies un volumen, macOS pedirá el "
            "permiso «Grabación de audio del sistema»."),
    };
    return entries;
}

} // namespace vellomira
