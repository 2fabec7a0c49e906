#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace vellomira {

class AppVolumeFeature;

// The rules of the output priority view: the feature's priority rows in order, how each shows,
// which of its arrows work and what they are called. It keeps no state; a move goes through
// the feature, which publishes the new order. Main thread only.
class OutputPrioritySettingsModel final : public QObject {
    Q_OBJECT

public:
    struct Row {
        QString uid;
        QString name;
        bool isConnected = false;
        bool canMoveUp = false;
        bool canMoveDown = false;
        QString upLabel;
        QString downLabel;

        friend bool operator==(const Row&, const Row&) = default;
    };

    static const QString heading;
    static const QString help;
    static const QString disconnectedText;

    explicit OutputPrioritySettingsModel(AppVolumeFeature& feature, QObject* parent = nullptr);

    // The view came on screen: the rows are made again from the devices attached now.
    void appear();

    std::vector<Row> rows() const;
    void moveUp(const QString& uid);
    void moveDown(const QString& uid);

Q_SIGNALS:
    void rowsChanged();

private:
    AppVolumeFeature& feature_;
};

} // namespace vellomira
