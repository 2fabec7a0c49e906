#include "App/ClipboardHistory/ClipboardStrings.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

namespace vellomira::ClipboardStrings {

QString count(qint64 n) {
    QString digits = QString::number(n);
    // The counts offered reach 10000 at most: one thousands point is all they need.
    if (digits.size() >= 4) {
        digits.insert(digits.size() - 3, QLatin1Char('.'));
    }
    return digits + QStringLiteral(" elementos");
}

QString emptyHistory(const std::optional<QString>& shortcut) {
    const QString first =
        QStringLiteral("Copia algo con ") +
        HotKeyCombo::notation(HotKeyCombo::Modifiers::command, QStringLiteral("C")) +
        QStringLiteral(" y aparecerá aquí. ");
    if (shortcut) {
        return first + QStringLiteral("Pulsa ") + *shortcut +
               QStringLiteral(" para abrir este panel desde cualquier app.");
    }
    return first + QStringLiteral("Abre este panel desde el icono de la bandeja del sistema.");
}

} // namespace vellomira::ClipboardStrings
