#include "App/ClipboardHistory/HotKeyRecorderModel.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "App/ClipboardHistory/PanelKeyEvent.h"
#include "Host/HotKeys.h"

namespace vellomira {

namespace {

constexpr quint16 deleteKey = 51;
constexpr quint16 escapeKey = 53;

} // namespace

const QString HotKeyRecorderModel::recordingTitle = QStringLiteral("Pulsa el atajo…");
const QString HotKeyRecorderModel::noHotKeyTitle = QStringLiteral("Sin atajo");
const QString HotKeyRecorderModel::hint =
    QStringLiteral("Pulsa para grabar un atajo nuevo. Esc cancela y Retroceso lo borra.");

HotKeyRecorderModel::HotKeyRecorderModel(QString title, QString fallback, Setter set,
                                         HotKeys* hotKeys, QObject* parent)
    : QObject(parent), title_(std::move(title)), fallback_(std::move(fallback)),
      set_(std::move(set)), hotKeys_(hotKeys) {}

HotKeyRecorderModel::~HotKeyRecorderModel() {
    // Never leaves the program's hot keys suspended.
    stop();
}

void HotKeyRecorderModel::setLabel(const std::optional<QString>& label) {
    label_ = label;
    Q_EMIT changed();
}

void HotKeyRecorderModel::setStatus(const HotKeyStatus& status) {
    status_ = status;
    Q_EMIT changed();
}

QString HotKeyRecorderModel::buttonTitle() const {
    if (recording_) {
        return recordingTitle;
    }
    return label_.value_or(noHotKeyTitle);
}

std::optional<QString> HotKeyRecorderModel::messageLine() const {
    if (message_) {
        return message_;
    }
    const HotKeyStatus::Kind kind = status_.kind();
    if (kind == HotKeyStatus::Kind::occupied || kind == HotKeyStatus::Kind::unavailable) {
        return statusMessage(status_, fallback_);
    }
    return std::nullopt;
}

void HotKeyRecorderModel::pressButton() {
    if (recording_) {
        setRecording(false);
    } else {
        start();
    }
}

void HotKeyRecorderModel::start() {
    message_.reset();
    setRecording(true);
}

void HotKeyRecorderModel::stop() {
    if (recording_) {
        setRecording(false);
    }
}

void HotKeyRecorderModel::setRecording(bool recording) {
    recording_ = recording;
    if (hotKeys_ != nullptr) {
        hotKeys_->setSuspended(recording);
    }
    Q_EMIT changed();
}

bool HotKeyRecorderModel::handle(quint16 keyCode, quint64 modifierFlags) {
    if (!recording_) {
        return false;
    }
    if (keyCode == deleteKey) {
        setRecording(false);
        // What the owner then publishes for the cleared hot key is what shows.
        set_(std::nullopt);
        return true;
    }
    if (keyCode == escapeKey) {
        setRecording(false);
        return true;
    }
    // The setter runs while the program's hot keys are still suspended, so that it can take
    // the current combination again.
    const HotKeyCombo combo{keyCode, PanelKeyEvent::modifiers(modifierFlags)};
    const HotKeyStatus status = set_(combo);
    message_ = statusMessage(status, fallback_);
    if (status.kind() == HotKeyStatus::Kind::occupied && ownUse_) {
        // The other program that has it may be this one.
        if (const std::optional<QString> action = ownUse_(combo)) {
            message_ = ownUseMessage(*action);
        }
    }
    setRecording(false);
    return true;
}

void HotKeyRecorderModel::setOwnUse(OwnUse ownUse) {
    ownUse_ = std::move(ownUse);
}

QString HotKeyRecorderModel::ownUseMessage(const QString& action) {
    return QStringLiteral("Vellomira ya usa este atajo para «") + action +
           QStringLiteral("». Elige otro.");
}

std::optional<QString> HotKeyRecorderModel::statusMessage(const HotKeyStatus& status,
                                                          const QString& fallback) {
    switch (status.kind()) {
    case HotKeyStatus::Kind::invalid:
        switch (status.validationError().value_or(HotKeyCombo::ValidationError::needsModifier)) {
        case HotKeyCombo::ValidationError::modifierOnly:
            return QStringLiteral("Pulsa también una tecla; los modificadores solos no bastan.");
        case HotKeyCombo::ValidationError::needsModifier:
            using Modifiers = HotKeyCombo::Modifiers;
            return QStringLiteral("Incluye ") + HotKeyCombo::notation(Modifiers::control, {}) +
                   QStringLiteral(", o ") + HotKeyCombo::notation(Modifiers::option, {}) +
                   QStringLiteral(" junto con ") + HotKeyCombo::notation(Modifiers::command, {}) +
                   QStringLiteral(", además de una tecla. Así no choca "
                                  "con los atajos de las apps ni con los caracteres que escribes.");
        case HotKeyCombo::ValidationError::reserved:
            return QStringLiteral("El escritorio usa esa combinación. Elige otra.");
        }
        return std::nullopt;
    case HotKeyStatus::Kind::none:
    case HotKeyStatus::Kind::registered:
        return std::nullopt;
    case HotKeyStatus::Kind::occupied:
        return QStringLiteral("Otra app ya usa este atajo. Elige otro. ") + fallback;
    case HotKeyStatus::Kind::unavailable:
        return QStringLiteral("El escritorio no permitió registrar este atajo. Prueba con otro. ") +
               fallback;
    }
    return std::nullopt;
}

} // namespace vellomira
