#pragma once

#include "App/AppVolume/SliderReading.h"
#include "Features/AppVolume/UserEqualizerPresets.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vellomira {

// The rules of the equaliser editor of one application row: the preset menu's title, the
// texts of the band columns, and the preset-name editor that saves and renames user presets.
// Its state lives as long as the row's equaliser is unfolded. Main thread only.
class EqualizerEditor {
public:
    struct Editing {
        enum class Mode { saving, renaming };
        Mode mode = Mode::saving;
        // The user preset being renamed.
        QString original;

        friend bool operator==(const Editing&, const Editing&) = default;
    };
    // Where a confirmed name goes.
    struct Actions {
        std::function<void(const QString& name, const QList<int>& bands)> onSave;
        std::function<bool(const QString& name, const QString& newName)> onRename;
    };

    static const QString resetTitle;
    static const QString userSectionTitle;
    static const QString applyTitle;
    static const QString renameTitle;
    static const QString deleteTitle;
    static const QString saveAsTitle;
    static const QString namePlaceholder;
    static const QString cancelTitle;
    static const QString nameTakenMessage;

    // The user preset with exactly these gains, else the built-in one, else "Plano" for flat
    // gains, else "Personalizado".
    static QString title(const QList<int>& bands, const UserEqualizerPresets& presets);
    static QString menuAccessibilityLabel(const QString& appName);
    static bool resetEnabled(const QList<int>& bands);
    // "0", or the gain with its sign.
    static QString gainText(int gain);
    static QString bandLabel(int index);
    static QString bandAccessibilityLabel(int index, const QString& appName);
    static SliderReading bandAccessibilityValue(int gain);
    // A slider value as the gain it sets: halves away from zero, within -12…12.
    static int roundedGain(double value);

    const std::optional<Editing>& editing() const { return editing_; }
    const QString& name() const { return name_; }
    bool isReplacing() const { return replacing_; }
    const std::optional<QString>& message() const { return message_; }

    // Opens the name editor, discarding what was typed.
    void begin(Editing editing, const QString& text);
    // A change of the typed text: the replace prompt and the error line go.
    void setName(const QString& text);
    void commit(const QList<int>& bands, const UserEqualizerPresets& presets,
                const Actions& actions);
    void finish();

    QString confirmTitle() const;
    bool confirmEnabled() const { return !name_.trimmed().isEmpty(); }
    // The replace prompt, else the error, else nothing.
    std::optional<QString> promptLine() const;

private:
    std::optional<Editing> editing_;
    QString name_;
    bool replacing_ = false;
    std::optional<QString> message_;
};

} // namespace vellomira
