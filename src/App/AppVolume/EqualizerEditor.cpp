#include "App/AppVolume/EqualizerEditor.h"

#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/EqualizerPresets.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellomira {

namespace {

struct BandText {
    const char* label;
    const char* spoken;
};

constexpr std::array<BandText, 10> bandTexts = {{
    {"31", "31 Hz"},
    {"62", "62 Hz"},
    {"125", "125 Hz"},
    {"250", "250 Hz"},
    {"500", "500 Hz"},
    {"1k", "1 kHz"},
    {"2k", "2 kHz"},
    {"4k", "4 kHz"},
    {"8k", "8 kHz"},
    {"16k", "16 kHz"},
}};

QString signedGain(int gain) {
    return (gain > 0 ? QStringLiteral("+") : QString()) + QString::number(gain);
}

} // namespace

const QString EqualizerEditor::resetTitle = QStringLiteral("Restablecer");
const QString EqualizerEditor::userSectionTitle = QStringLiteral("Mis preajustes");
const QString EqualizerEditor::applyTitle = QStringLiteral("Aplicar");
const QString EqualizerEditor::renameTitle = QStringLiteral("Renombrar…");
const QString EqualizerEditor::deleteTitle = QStringLiteral("Borrar");
const QString EqualizerEditor::saveAsTitle = QStringLiteral("Guardar como preajuste…");
const QString EqualizerEditor::namePlaceholder = QStringLiteral("Nombre del preajuste");
const QString EqualizerEditor::cancelTitle = QStringLiteral("Cancelar");
const QString EqualizerEditor::nameTakenMessage =
    QStringLiteral("Ya hay un preajuste con ese nombre.");

QString EqualizerEditor::title(const QList<int>& bands, const UserEqualizerPresets& presets) {
    for (const UserEqualizerPreset& preset : presets.items()) {
        if (preset.bands == bands) {
            return preset.name;
        }
    }
    if (const std::optional<EqualizerPreset> builtIn = EqualizerPresets::preset(bands)) {
        return builtIn->name;
    }
    if (bands == AppVolumeEqualizer::flat()) {
        return QStringLiteral("Plano");
    }
    return QStringLiteral("Personalizado");
}

QString EqualizerEditor::menuAccessibilityLabel(const QString& appName) {
    return QStringLiteral("Preajustes de %1").arg(appName);
}

bool EqualizerEditor::resetEnabled(const QList<int>& bands) {
    return bands != AppVolumeEqualizer::flat();
}

QString EqualizerEditor::gainText(int gain) {
    return signedGain(gain);
}

QString EqualizerEditor::bandLabel(int index) {
    return index >= 0 && index < int(bandTexts.size())
               ? QString::fromLatin1(bandTexts[std::size_t(index)].label)
               : QString();
}

QString EqualizerEditor::bandAccessibilityLabel(int index, const QString& appName) {
    const QString spoken = index >= 0 && index < int(bandTexts.size())
                               ? QString::fromLatin1(bandTexts[std::size_t(index)].spoken)
                               : QString();
    return QStringLiteral("%1, ecualizador de %2").arg(spoken, appName);
}

SliderReading EqualizerEditor::bandAccessibilityValue(int gain) {
    // "%+d" writes the sign of 0 too.
    return {(gain >= 0 ? QStringLiteral("+") : QString()) + QString::number(gain) +
                QStringLiteral(" dB"),
            double(gain), double(AppVolumeEqualizer::minimumGain),
            double(AppVolumeEqualizer::maximumGain)};
}

int EqualizerEditor::roundedGain(double value) {
    return static_cast<int>(std::round(std::clamp(value, double(AppVolumeEqualizer::minimumGain),
                                                  double(AppVolumeEqualizer::maximumGain))));
}

void EqualizerEditor::begin(Editing editing, const QString& text) {
    name_ = text;
    replacing_ = false;
    message_.reset();
    editing_ = std::move(editing);
}

void EqualizerEditor::setName(const QString& text) {
    name_ = text;
    replacing_ = false;
    message_.reset();
}

void EqualizerEditor::commit(const QList<int>& bands, const UserEqualizerPresets& presets,
                             const Actions& actions) {
    const QString trimmed = name_.trimmed();
    if (trimmed.isEmpty() || !editing_) {
        return;
    }
    if (editing_->mode == Editing::Mode::renaming) {
        if (actions.onRename && actions.onRename(editing_->original, trimmed)) {
            finish();
        } else {
            message_ = nameTakenMessage;
        }
        return;
    }
    if (!presets.contains(trimmed) || replacing_) {
        if (actions.onSave) {
            actions.onSave(trimmed, bands);
        }
        finish();
        return;
    }
    replacing_ = true;
}

void EqualizerEditor::finish() {
    editing_.reset();
    replacing_ = false;
    message_.reset();
}

QString EqualizerEditor::confirmTitle() const {
    if (replacing_) {
        return QStringLiteral("Reemplazar");
    }
    if (editing_ && editing_->mode == Editing::Mode::renaming) {
        return QStringLiteral("Renombrar");
    }
    return QStringLiteral("Guardar");
}

std::optional<QString> EqualizerEditor::promptLine() const {
    if (replacing_) {
        return QStringLiteral("Ya existe «%1». ¿Quieres reemplazarlo?").arg(name_.trimmed());
    }
    return message_;
}

} // namespace vellomira
