#pragma once

#include "App/ClipboardHistory/OwnHotKeys.h"
#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Platform/ClipboardHistory/HotKeyStatus.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace vellomira {

class AppVolumeFeature;

// The rules of the mixer's first settings view: the warning about a panel hot key that does
// not work, the alert volume (written once, when a drag ends), the panel density, the volume
// step and the three volume hot keys. It keeps nothing but the alert volume under a drag: every
// other value is the feature's, read when asked and written through its operations. Each signal
// names the part of the view that changed, so that the view touches nothing else. Main thread
// only.
class AppVolumeKeysSettingsModel final : public QObject {
    Q_OBJECT

public:
    struct Action {
        AppVolumeHotKeyAction action;
        QString title;
    };
    template <typename Value>
    struct Choice {
        Value value;
        QString title;
    };

    static const QString alertTitle;
    static const QString alertHelp;
    static const QString densityTitle;
    static const QString densityHelp;
    static const QString stepTitle;
    static const QString stepHelp;
    static const QString actionsHeading;
    static const QString actionsHelp;
    static const QString recorderFallback;
    // The panel's own hot key, as a recorder names it when another action is given its key.
    static const QString panelActionTitle;
    static const QString panelHotKeyID;

    // The hot-key rows, always in this order.
    static QList<Action> actions();
    static QList<Choice<AppVolumeDensity>> densityChoices();
    static QList<Choice<AppVolumeStep>> stepChoices();
    // The warning for the panel hot key's status, shown with `label`, the combination's text;
    // none while the key works or none is set.
    static std::optional<QString> panelWarning(const HotKeyStatus& status, const QString& label);
    // "75 %": the number and the sign joined as they are, never through a format.
    static QString percentText(int percent);
    // The mixer's keys in the program's register: the panel's and each action's, by the titles
    // their recorders show.
    static QString hotKeyID(AppVolumeHotKeyAction action);
    static void addHotKeys(OwnHotKeys& keys, const AppVolumeFeature& feature);

    // `ownHotKeys`, the program's register, outlives the model; without one the model knows the
    // mixer's own keys alone.
    explicit AppVolumeKeysSettingsModel(AppVolumeFeature& feature,
                                        const OwnHotKeys* ownHotKeys = nullptr,
                                        QObject* parent = nullptr);

    AppVolumeFeature& feature() const { return feature_; }

    // The view came on screen: the alert volume is read again, so that it shows the system's
    // value now, or goes when it cannot be read.
    void appear();

    std::optional<QString> warning() const;

    // The alert block shows while the feature could read the alert volume.
    bool showsAlert() const;
    // The value the slider and its text show: the one under a drag, else the published one.
    std::optional<int> alertValue() const;
    std::optional<QString> alertText() const;
    const std::optional<int>& alertDraft() const { return alertDraft_; }
    // A new slider value while dragging: kept, rounded, not written.
    void dragAlert(double value);
    // The drag ended: a value dragged to is written once.
    void endAlertDrag();

    int densityIndex() const;
    void chooseDensity(int index);
    int stepIndex() const;
    void chooseStep(int index);

    // The recorder's inputs for an action: the combination's text (none without one) and its
    // registration status.
    std::optional<QString> hotKeyLabel(AppVolumeHotKeyAction action) const;
    HotKeyStatus hotKeyStatus(AppVolumeHotKeyAction action) const;
    // The program's own use of `combo` other than by `action`: the title of the key that has
    // it (the history panel's, the mixer panel's or another action's); none when it has none.
    std::optional<QString> ownUse(const HotKeyCombo& combo, AppVolumeHotKeyAction action) const;
    // A combination the program already uses elsewhere is refused as taken, without a try.
    HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo, AppVolumeHotKeyAction action);

Q_SIGNALS:
    void warningChanged();
    void alertChanged();
    void densityChanged();
    void stepChanged();
    void hotKeysChanged();

private:
    AppVolumeFeature& feature_;
    OwnHotKeys mixerHotKeys_;
    const OwnHotKeys* ownHotKeys_;
    std::optional<int> alertDraft_;
};

} // namespace vellomira
