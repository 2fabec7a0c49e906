#pragma once

#include "Host/PrimarySelection.h"

#include <QStringList>
#include <optional>

namespace vellomira {

// The primary selection in memory: a test sets what the user selected, sees what was lent, and
// plays the program that takes the lent text.
class MemoryPrimarySelection final : public PrimarySelection {
public:
    void lend(const QString& text, std::function<void(bool ready)> ready) override {
        if (refusing_) {
            ready(false);
            return;
        }
        if (!lent_) {
            saved_ = current_;
        }
        lent_ = text;
        current_ = text;
        lendings_.append(text);
        ready(true);
    }

    // What a program that pastes it gets; the user's selection comes back after it.
    std::optional<QString> take() {
        const std::optional<QString> taken = current_;
        if (lent_) {
            current_ = saved_;
            lent_.reset();
        }
        return taken;
    }

    void select(std::optional<QString> text) {
        current_ = std::move(text);
        lent_.reset();
    }
    std::optional<QString> current() const { return current_; }
    const QStringList& lendings() const { return lendings_; }
    void setRefusing(bool refusing) { refusing_ = refusing; }

private:
    std::optional<QString> current_;
    std::optional<QString> saved_;
    std::optional<QString> lent_;
    QStringList lendings_;
    bool refusing_ = false;
};

} // namespace vellomira
