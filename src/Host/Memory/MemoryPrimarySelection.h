#pragma once

#include "Host/PrimarySelection.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace vellomira {

// The primary selection in memory: a test sets what the user selected, sees what was lent, and
// plays the programs that read it: the paste's target, and others.
class MemoryPrimarySelection final : public PrimarySelection {
public:
    struct Lending {
        QString text;
        bool concealed = false;

        friend bool operator==(const Lending&, const Lending&) = default;
    };

    void lend(const QString& text, bool concealed, qint32 reader,
              std::function<void(bool ready)> ready) override {
        if (refusing_) {
            ready(false);
            return;
        }
        if (!lent_) {
            saved_ = current_;
            savedConcealed_ = concealed_;
        }
        lent_ = text;
        reader_ = reader;
        current_ = text;
        concealed_ = concealed;
        lendings_.append(Lending{text, concealed});
        ready(true);
    }

    void endLending() override {
        if (lent_) {
            giveBack();
            ++endedEarly_;
        }
    }

    // What a program of that process gets; the user's selection comes back after the read of
    // the process it was lent to.
    std::optional<QString> take(qint32 processID) {
        const std::optional<QString> taken = current_;
        if (lent_ && processID == reader_) {
            giveBack();
        }
        return taken;
    }

    void select(std::optional<QString> text, bool concealed = false) {
        current_ = std::move(text);
        concealed_ = concealed;
        lent_.reset();
    }
    std::optional<QString> current() const { return current_; }
    // Whether what the selection holds now carries the concealed markers.
    bool isConcealed() const { return current_ && concealed_; }
    const QList<Lending>& lendings() const { return lendings_; }
    // How many lendings were ended before a program took the text.
    int endedEarly() const { return endedEarly_; }
    void setRefusing(bool refusing) { refusing_ = refusing; }

private:
    void giveBack() {
        current_ = saved_;
        concealed_ = savedConcealed_;
        lent_.reset();
    }

    std::optional<QString> current_;
    bool concealed_ = false;
    std::optional<QString> saved_;
    bool savedConcealed_ = false;
    std::optional<QString> lent_;
    qint32 reader_ = 0;
    QList<Lending> lendings_;
    int endedEarly_ = 0;
    bool refusing_ = false;
};

} // namespace vellomira
