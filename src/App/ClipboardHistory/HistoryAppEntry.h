#pragma once

#include <QString>
#include <QUuid>

namespace vellomira {

// One source application of the sidebar, with the newest entry copied from it (whose source
// icon the sidebar shows).
struct HistoryAppEntry {
    QString name;
    QUuid itemID;

    friend bool operator==(const HistoryAppEntry&, const HistoryAppEntry&) = default;
};

} // namespace vellomira
