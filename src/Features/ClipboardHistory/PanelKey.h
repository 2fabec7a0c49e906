#pragma once

#include <QString>
#include <utility>

namespace vellomira {

// A key as the panels' key maps see it: one of the named keys, or the text a key types
// without modifiers. Shared by the history panel and the volume mixer's panel.
class PanelKey {
public:
    enum class Kind {
        character,
        returnKey,
        escape,
        space,
        tab,
        deleteBackward,
        deleteForward,
        up,
        down,
        left,
        right,
    };

    // A named key. `Kind::character` made this way carries the empty text.
    constexpr PanelKey(Kind kind) : kind_(kind) {} // NOLINT(google-explicit-constructor)

    static PanelKey character(QString text) { return PanelKey(Kind::character, std::move(text)); }

    Kind kind() const { return kind_; }
    // The typed text of a `character` key; empty for the named keys.
    const QString& text() const { return text_; }

    friend bool operator==(const PanelKey&, const PanelKey&) = default;

private:
    PanelKey(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    QString text_;
};

} // namespace vellomira
