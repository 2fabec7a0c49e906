#pragma once

#include "Core/VellomiraFeature.h"

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace vellomira {

// A utility's own settings, placed inside its row of the features page. The page makes the block
// once, when it makes the row, and hands it what changed afterwards through the block's update.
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
    // Brings a block the factory made in line with a new context. A block that follows its
    // feature's own signals needs none.
    using Update = std::function<void(QWidget* block, const SettingsBlockContext& context)>;

    void add(const QString& featureID, Factory factory, Update update = {}) {
        blocks_.insert(featureID, {std::move(factory), std::move(update)});
    }
    // The block for the feature, or null when it has none.
    QWidget* make(const QString& featureID, const SettingsBlockContext& context) const {
        const auto it = blocks_.constFind(featureID);
        return it == blocks_.cend() ? nullptr : it->factory(context);
    }
    void update(const QString& featureID, QWidget* block,
                const SettingsBlockContext& context) const {
        const auto it = blocks_.constFind(featureID);
        if (block != nullptr && it != blocks_.cend() && it->update) {
            it->update(block, context);
        }
    }

private:
    struct Block {
        Factory factory;
        Update update;
    };
    QHash<QString, Block> blocks_;
};

} // namespace vellomira
