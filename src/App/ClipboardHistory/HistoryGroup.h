#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"

#include <QList>
#include <QString>
#include <optional>

namespace vellomira {

// One section of the panel's grid: a date group of the whole history ("today" under "Hoy"), or
// the single untitled group "all" of any other section. Its entries point into the history the
// panel model holds and stay valid until the model's next refresh.
struct HistoryGroup {
    QString id;
    std::optional<QString> title;
    QList<const ClipboardItem*> items;
};

} // namespace vellomira
