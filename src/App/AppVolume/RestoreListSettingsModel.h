#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace vellomira {

class AppVolumeFeature;

// The rules of the two views that give back what the user took out of the mixer panel: the
// ignored applications and the hidden devices. Each lists one dictionary of the feature by
// name and has one action per entry. It keeps no state: the rows are sorted from the feature's
// dictionary whenever they are asked for. Main thread only.
class RestoreListSettingsModel final : public QObject {
    Q_OBJECT

public:
    enum class List { ignoredApps, hiddenDevices };

    struct Row {
        // The bundle identifier or the device UID: what the action acts on.
        QString key;
        QString name;
        QString buttonLabel;

        friend bool operator==(const Row&, const Row&) = default;
    };

    static const QString buttonTitle;

    RestoreListSettingsModel(AppVolumeFeature& feature, List list, QObject* parent = nullptr);

    List list() const { return list_; }
    QString heading() const;
    // An empty list shows nothing at all, not even its heading.
    bool isShown() const;
    // By name as a person reads them (the locale's order, letter case ignored); equal names
    // keep the dictionary's order.
    std::vector<Row> rows() const;
    // "Volver a mostrar": the entry goes back to the panel.
    void restore(const QString& key);

Q_SIGNALS:
    void rowsChanged();

private:
    AppVolumeFeature& feature_;
    List list_;
};

} // namespace vellomira
