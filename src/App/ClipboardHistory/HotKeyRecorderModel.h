#pragma once

#include "Platform/ClipboardHistory/HotKeyStatus.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vellomira {

class HotKeys;

// The rules of the control that shows one global hot key and records a new one: the next key
// pressed while recording becomes the combination, Escape cancels and Delete clears. It
// registers nothing itself; its owner's setter does, and the recorder explains the answer.
// While it records, the program's own global hot keys are suspended, so that the current
// combination reaches the recorder and can be recorded again. Main thread only.
class HotKeyRecorderModel final : public QObject {
    Q_OBJECT

public:
    using Setter = std::function<HotKeyStatus(const std::optional<HotKeyCombo>&)>;
    // The title of the program's own action that already has a combination, if any.
    using OwnUse = std::function<std::optional<QString>(const HotKeyCombo&)>;

    static const QString recordingTitle;
    static const QString noHotKeyTitle;
    static const QString hint;

    // `hotKeys` may be null where there are no global hot keys to suspend.
    HotKeyRecorderModel(QString title, QString fallback, Setter set, HotKeys* hotKeys,
                        QObject* parent = nullptr);
    ~HotKeyRecorderModel() override;

    // A combination refused as taken then names the action of this program that has it.
    void setOwnUse(OwnUse ownUse);
    static QString ownUseMessage(const QString& action);

    // What the owner shows of its hot key now; set at every change.
    void setLabel(const std::optional<QString>& label);
    void setStatus(const HotKeyStatus& status);

    const QString& title() const { return title_; }
    QString buttonTitle() const;
    bool isRecording() const { return recording_; }
    // The line under the row: the last attempt's message, else the owner's standing problem.
    std::optional<QString> messageLine() const;

    // The button: starts recording, or cancels it.
    void pressButton();
    // A key pressed while recording, with macOS key code and modifier flags; true when the
    // recorder took it (always, while recording).
    bool handle(quint16 keyCode, quint64 modifierFlags);
    // Every other way out: the view goes away, the program stops being active.
    void stop();

    // The explanation of an answer of the setter.
    static std::optional<QString> statusMessage(const HotKeyStatus& status,
                                                const QString& fallback);

Q_SIGNALS:
    void changed();

private:
    void start();
    void setRecording(bool recording);

    QString title_;
    QString fallback_;
    Setter set_;
    OwnUse ownUse_;
    HotKeys* hotKeys_;
    std::optional<QString> label_;
    HotKeyStatus status_ = HotKeyStatus::none();
    bool recording_ = false;
    std::optional<QString> message_;
};

} // namespace vellomira
