#pragma once

#include "App/FeaturesPageModel.h"
#include "App/MainWindowModel.h"
#include "App/SettingsBlocks.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellomira {

class HelpDisclosure;

// The features page: the banner, one card per utility of the selected page and the closing
// section. Every card is made once, for every utility of the catalog; a change of the app model
// or the system settings updates the controls whose state or text changed and shows the cards
// of the selected page, so a switch being clicked, a focused control or an open dialog of a
// settings block are never taken away.
class FeaturesPage final : public QWidget {
    Q_OBJECT

public:
    FeaturesPage(AppModel& model, MainWindowModel& window, const SettingsBlocks& blocks,
                 QWidget* parent = nullptr);

    const FeaturesPageModel& pageModel() const { return page_; }
    // The card of a utility; null for an id the catalog does not have.
    QWidget* card(const QString& featureID) const;

public Q_SLOTS:
    // Brings every card in line with the models.
    void refresh();

private:
    struct Card {
        QString id;
        QWidget* section = nullptr;
        QCheckBox* toggle = nullptr;
        QLabel* summary = nullptr;
        HelpDisclosure* help = nullptr;
        QWidget* unavailable = nullptr;
        QWidget* unsaved = nullptr;
        QLabel* state = nullptr;
        QPushButton* stateButton = nullptr;
        QWidget* cutLine = nullptr;
        QList<QCheckBox*> keys;
        QPushButton* openPanel = nullptr;
        QWidget* block = nullptr;
    };

    void makeCard(QVBoxLayout* layout, const FeaturePresentation& presentation);
    void makeOptionBlock(QVBoxLayout* layout, Card& card);
    void refreshCard(Card& card, const FeaturesPageModel::Row& row);
    SettingsBlockContext blockContext(const QString& featureID) const;

    AppModel& model_;
    MainWindowModel& window_;
    const SettingsBlocks& blocks_;
    FeaturesPageModel page_;
    QWidget* banner_ = nullptr;
    QList<Card> cards_;
    QWidget* closing_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* failure_ = nullptr;
};

} // namespace vellomira
