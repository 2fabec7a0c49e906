#pragma once

#include "Core/VellomiraFeature.h"

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace vellomira {

// A utility's own settings, placed inside its row of the features page. The window builds the
// block again whenever what it is built from changes.
struct SettingsBlockContext {
    // The utility's object as registered; a block checks it is of its kind and shows nothing
    // otherwise.
    VellomiraFeature* feature = nullptr;
    bool isRunning = false;
    bool accessibilityGranted = false;
    std::function<void()> onGrantAccessibility;
    // Shows the utility's panel, when the program has one for it.
    std::function<void()> onOpenPanel;
};

// The settings blocks by feature id: the clipboard history's settings and the mixer's settings
// views plug in here when their code is part of the program.
class SettingsBlocks {
public:
    using Factory = std::function<QWidget*(const SettingsBlockContext& context)>;

    void add(const QString& featureID, Factory factory) { factories_.insert(featureID, factory); }
    // The block for the feature, or null when it has none.
    QWidget* make(const QString& featureID, const SettingsBlockContext& context) const {
        const auto it = factories_.constFind(featureID);
        return it == factories_.cend() ? nullptr : (*it)(context);
    }

private:
    QHash<QString, Factory> factories_;
};

} // namespace vellomira
