#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vellomira {

// Every global hot key the program has, each with the name of what it does: the history
// panel's, the mixer panel's and the mixer's actions. The recorders of both settings pages ask
// it before they bind a key, so that one key is never given two jobs and a refusal names the
// job the key already has. Each key's combination is read when asked, so a change made since
// on either page is seen. Main thread only.
class OwnHotKeys final {
public:
    // The combination a key has now; none while it has none.
    using Combo = std::function<std::optional<HotKeyCombo>()>;

    // `id` names the key to its own recorder, which may take its own combination again.
    void add(QString id, QString title, Combo combo);

    // The title of the key that has `combo`, other than the one named `asking`; none when no
    // other key of the program has it.
    std::optional<QString> use(const HotKeyCombo& combo, const QString& asking) const;

private:
    struct Entry {
        QString id;
        QString title;
        Combo combo;
    };
    std::vector<Entry> entries_;
};

} // namespace vellomira
