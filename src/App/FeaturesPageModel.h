#pragma once

#include "App/AppModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace vellomira {

// The rules of the features page: which rows show, the banner, each row's switch, state line,
// notes and option block, and what its buttons call. Reads the app model and its system
// settings; acts only through the app model.
class FeaturesPageModel {
public:
    enum class StateButton { none, retry };
    enum class OptionBlock { none, finderCut, finderKeys, clipboardHistory, appVolume };

    struct StateLine {
        QString text;
        StateButton button = StateButton::none;
        // Empty without a button.
        QString buttonTitle;
        friend bool operator==(const StateLine&, const StateLine&) = default;
    };

    struct Row {
        FeaturePresentation presentation;
        // The stored flag, not the running state.
        bool isSwitchOn = false;
        bool isSwitchEnabled = true;
        // The options of its block (the keys of the Windows keys) can be changed: not while the
        // utility is unavailable, when they would change nothing.
        bool areOptionsEnabled = true;
        std::optional<QString> unavailableReason;
        StateLine stateLine;
        OptionBlock optionBlock = OptionBlock::none;
        bool hasUnsavedChanges = false;
        QString helpAccessibilityLabel;
    };

    struct FinderCutLine {
        QString text;
        QString symbol;
        friend bool operator==(const FinderCutLine&, const FinderCutLine&) = default;
    };

    static const QString bannerTitle;
    static const QString footer;
    static const QString emptyText;
    static const QString failureText;
    static const QString unsavedText;
    static const QString helpTitle;
    static const QString cancelCutTitle;
    static const QString openPanelTitle;
    // The mixer's state line while it runs without its sound server.

    explicit FeaturesPageModel(AppModel& model) : model_(model) {}

    QList<Row> rows() const;
    // Only the rows of the selected page count.
    bool showsBanner() const;
    static QString bannerText();
    bool showsEmptyText() const { return model_.visibleFeatures().isEmpty(); }
    bool showsFailure() const { return model_.featureChangeFailed(); }

    static StateLine stateLine(std::optional<FeatureState> state);
    static OptionBlock optionBlock(const QString& featureID);
    static std::optional<FinderCutLine> finderCutLine(FinderCutActivity activity);
    static QString finderKeyLabel(FinderKey key);
    // The mixer's keyboard help: a heading, then its lines.
    static QStringList mixerKeyboardLines();
    // The mixer's privacy block: heading, explanation, three promises and three notes.
    static QStringList mixerPrivacyPromises();
    static QStringList mixerPrivacyNotes();
    static QString mixerPrivacyText();
    // "Abrir panel": while the mixer runs and the program has its panel.
    bool showsOpenPanel() const;

    void setEnabled(const QString& featureID, bool on) { model_.setFeatureEnabled(on, featureID); }
    // "Volver a intentar": switches the feature on again even though its switch shows on.
    void retry(const QString& featureID) { model_.setFeatureEnabled(true, featureID); }
    void pressStateButton(const QString& featureID);
    void setKeyEnabled(FinderKey key, bool on) { model_.setKeyEnabled(on, key); }
    bool isKeyEnabled(FinderKey key) const { return model_.finderKeys().contains(key); }
    void cancelPendingCut() { model_.cancelPendingCut(); }
    void openPanel();

    AppModel& model() const { return model_; }

private:
    AppModel& model_;
};

} // namespace vellomira
