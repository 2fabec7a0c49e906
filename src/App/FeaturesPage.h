#pragma once

#include "App/FeaturesPageModel.h"
#include "App/MainWindowModel.h"
#include "App/SettingsBlocks.h"

#include <QWidget>

class QVBoxLayout;

namespace vellomira {

// The features page: the permission banner, one card per utility of the selected page and the
// closing section. Lays out what FeaturesPageModel says and forwards every action to it; it is
// rebuilt whenever the app model or the system settings announce a change.
class FeaturesPage final : public QWidget {
    Q_OBJECT

public:
    FeaturesPage(AppModel& model, MainWindowModel& window, const SettingsBlocks& blocks,
                 QWidget* parent = nullptr);

    const FeaturesPageModel& pageModel() const { return page_; }

public Q_SLOTS:
    void rebuild();

private:
    QWidget* banner();
    QWidget* row(const FeaturesPageModel::Row& row);
    void addOptionBlock(QVBoxLayout* layout, const FeaturesPageModel::Row& row);

    AppModel& model_;
    MainWindowModel& window_;
    const SettingsBlocks& blocks_;
    FeaturesPageModel page_;
    QWidget* content_ = nullptr;
};

} // namespace vellomira
