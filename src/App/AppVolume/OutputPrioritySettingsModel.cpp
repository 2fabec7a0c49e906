#include "App/AppVolume/OutputPrioritySettingsModel.h"

#include "Platform/AppVolume/AppVolumeFeature.h"

namespace vellomira {

const QString OutputPrioritySettingsModel::heading = QStringLiteral("Prioridad de salidas");
const QString OutputPrioritySettingsModel::help = QStringLiteral(
    "Ordena tus salidas con las flechas. Cuando conectes una con más prioridad que la actual, o "
    "se desconecte la actual, Vellomira cambia la salida predeterminada. Sin ordenar nada, no "
    "cambia nada.");
const QString OutputPrioritySettingsModel::disconnectedText = QStringLiteral("Desconectada");

OutputPrioritySettingsModel::OutputPrioritySettingsModel(AppVolumeFeature& feature, QObject* parent)
    : QObject(parent), feature_(feature) {
    connect(&feature_, &AppVolumeFeature::priorityRowsChanged, this,
            &OutputPrioritySettingsModel::rowsChanged);
}

void OutputPrioritySettingsModel::appear() {
    feature_.refreshPriority();
}

std::vector<OutputPrioritySettingsModel::Row> OutputPrioritySettingsModel::rows() const {
    const std::vector<OutputPriority::Row>& priority = feature_.priorityRows();
    std::vector<Row> rows;
    rows.reserve(priority.size());
    for (std::size_t i = 0; i < priority.size(); ++i) {
        const OutputPriority::Row& row = priority[i];
        rows.push_back({row.uid, row.name, row.isConnected, i > 0, i + 1 < priority.size(),
                        QStringLiteral("Subir ") + row.name + QStringLiteral(" en la prioridad"),
                        QStringLiteral("Bajar ") + row.name + QStringLiteral(" en la prioridad")});
    }
    return rows;
}

void OutputPrioritySettingsModel::moveUp(const QString& uid) {
    feature_.movePriority(uid, -1);
}

void OutputPrioritySettingsModel::moveDown(const QString& uid) {
    feature_.movePriority(uid, 1);
}

} // namespace vellomira
