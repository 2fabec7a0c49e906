#pragma once

#include "Features/ClipboardHistory/ClipboardHistorySettings.h"
#include "Platform/ClipboardHistory/HotKeyStatus.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vellomira {

class ClipboardPanelFeature;
class OwnHotKeys;

// The clipboard utility's settings block as data: which parts show, the choices of each picker
// with their labels, the confirmation and the failure of emptying the history. It keeps no copy
// of the settings: every control reads the feature's and writes one field through its update,
// which ignores unchanged values. Main thread only.
class ClipboardSettingsModel final : public QObject {
    Q_OBJECT

public:
    template <typename Value>
    struct Choice {
        Value value;
        QString label;
    };
    using ChooseAction = ClipboardHistorySettings::ChooseAction;

    static const QString recorderTitle;
    static const QString recorderFallback;
    // The history panel's key in the program's register of its own hot keys, named there by
    // `recorderTitle`.
    static const QString hotKeyID;
    static const QString chooseActionTitle;
    static const QString accessibilityNotice;
    static const QString moreTitle;
    static const QString limitTitle;
    static const QString resetTitle;
    static const QString storePrivateTitle;
    static const QString storePrivateHelp;
    static const QString promoteTitle;
    static const QString soundTitle;
    static const QString linkTitlesTitle;
    static const QString linkTitlesHelp;
    static const QString clearTitle;
    static const QString clearQuestion;
    static const QString clearMessage;
    static const QString clearConfirm;
    static const QString clearCancel;
    static const QString clearFailure;
    static const QString openHistoryTitle;

    static QString limitLabel(const HistoryLimit& limit);
    static QString resetLabel(const std::optional<qint64>& minutes);
    static QList<Choice<ChooseAction>> chooseActionChoices();
    static QList<Choice<HistoryLimit>> limitChoices();
    static QList<Choice<std::optional<qint64>>> resetChoices();

    // `ownHotKeys`, the program's register of its hot keys, outlives the model; without one
    // no other key of the program is known.
    ClipboardSettingsModel(ClipboardPanelFeature& feature, bool isRunning,
                           bool accessibilityGranted, std::function<void()> onGrantAccessibility,
                           std::function<void()> onOpenHistory,
                           const OwnHotKeys* ownHotKeys = nullptr, QObject* parent = nullptr);

    ClipboardPanelFeature& feature() const { return feature_; }
    void setRunning(bool running);
    void setAccessibilityGranted(bool granted);

    // The try-it box: its text while the utility runs and the panel was never opened.
    std::optional<QString> tryItText() const;
    void openHistory();

    // The hot-key recorder's inputs.
    std::optional<QString> hotKeyLabel() const;
    // The title of another key of the program that has `combo`; none when none has it.
    std::optional<QString> ownUse(const HotKeyCombo& combo) const;
    // A combination the program already uses elsewhere is refused as taken, without a try.
    HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo);

    bool showsAccessibilityNotice() const;
    void grantAccessibility();

    const ClipboardHistorySettings& settings() const;
    void setChooseAction(ChooseAction action);
    void setLimit(const HistoryLimit& limit);
    void setResetAfter(const std::optional<qint64>& minutes);
    // Storing private copies is the inverse of ignoring them.
    bool storesPrivate() const;
    void setStoresPrivate(bool store);
    void setPromoteOnUse(bool on);
    void setPlaySound(bool on);
    void setFetchLinkTitles(bool on);

    bool showingMore() const { return showingMore_; }
    void toggleMore();

    bool confirmingClear() const { return confirmingClear_; }
    void askToClear();
    void confirmClear();
    void cancelClear();
    bool clearFailed() const { return clearFailed_; }

Q_SIGNALS:
    void changed();

private:
    void change(const std::function<void(ClipboardHistorySettings&)>& change);

    ClipboardPanelFeature& feature_;
    const OwnHotKeys* ownHotKeys_;
    bool isRunning_;
    bool accessibilityGranted_;
    std::function<void()> onGrantAccessibility_;
    std::function<void()> onOpenHistory_;
    bool confirmingClear_ = false;
    bool clearFailed_ = false;
    bool showingMore_ = false;
};

} // namespace vellomira
