#include "App/AppVolume/RestoreListSettingsModel.h"

#include "Features/AppVolume/DisplayOrder.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <algorithm>

namespace vellomira {

const QString RestoreListSettingsModel::buttonTitle = QStringLiteral("Volver a mostrar");

RestoreListSettingsModel::RestoreListSettingsModel(AppVolumeFeature& feature, List list,
                                                   QObject* parent)
    : QObject(parent), feature_(feature), list_(list) {
    switch (list_) {
    case List::ignoredApps:
        connect(&feature_, &AppVolumeFeature::ignoredAppsChanged, this,
                &RestoreListSettingsModel::rowsChanged);
        break;
    case List::hiddenDevices:
        connect(&feature_, &AppVolumeFeature::hiddenDevicesChanged, this,
                &RestoreListSettingsModel::rowsChanged);
        break;
    }
}

QString RestoreListSettingsModel::heading() const {
    switch (list_) {
    case List::ignoredApps:
        return QStringLiteral("Apps ignoradas");
    case List::hiddenDevices:
        return QStringLiteral("Dispositivos ocultos");
    }
    return QString();
}

bool RestoreListSettingsModel::isShown() const {
    return !(list_ == List::ignoredApps ? feature_.ignoredApps() : feature_.hiddenDevices())
                .isEmpty();
}

std::vector<RestoreListSettingsModel::Row> RestoreListSettingsModel::rows() const {
    const QMap<QString, QString>& entries =
        list_ == List::ignoredApps ? feature_.ignoredApps() : feature_.hiddenDevices();
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(entries.size()));
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        rows.push_back(
            {entry.key(), entry.value(), buttonTitle + QLatin1Char(' ') + entry.value()});
    }
    const DisplayOrder::NameComparator names;
    std::stable_sort(rows.begin(), rows.end(), [&names](const Row& a, const Row& b) {
        return names.compare(a.name, b.name) < 0;
    });
    return rows;
}

void RestoreListSettingsModel::restore(const QString& key) {
    switch (list_) {
    case List::ignoredApps:
        feature_.unignore(key);
        return;
    case List::hiddenDevices:
        feature_.showDevice(key);
        return;
    }
}

} // namespace vellomira
