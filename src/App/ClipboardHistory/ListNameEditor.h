#pragma once

#include <QString>
#include <QUuid>

namespace vellomira {

class HistoryPanelModel;

// The name field of a list being edited. Return or leaving the field saves the name once;
// Escape ends the editing without saving, also when the field loses the keyboard afterwards.
class ListNameEditor {
public:
    ListNameEditor(HistoryPanelModel& model, const QUuid& listID);

    const QUuid& listID() const { return listID_; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    void commit();
    void cancel();

private:
    HistoryPanelModel& model_;
    QUuid listID_;
    QString name_;
    bool cancelled_ = false;
};

} // namespace vellomira
