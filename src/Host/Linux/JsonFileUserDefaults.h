#pragma once

#include "Host/UserDefaults.h"

#include <rapidjson/document.h>

namespace vellomira {

// The user defaults as one JSON object in a file, rewritten atomically on every change.
// Values of types the program does not write (numbers, lists, objects, null) read as absent
// and are kept as they are. A file that cannot be read as a JSON object (something else than a
// regular file, or one larger than `maximumBytes`, included) is set aside beside itself, never
// overwritten or deleted, and the store starts empty; if it cannot even be set aside, the store
// keeps changes in memory only, so the file is still never overwritten.
class JsonFileUserDefaults final : public UserDefaults {
public:
    // The settings take a few kilobytes; a file of millions of keys still loads.
    static constexpr qint64 maximumBytes = qint64(64) << 20;

    explicit JsonFileUserDefaults(QString path);

    // $XDG_CONFIG_HOME/vellomira/defaults.json (~/.config when the variable is unset).
    static QString standardPath();

    bool contains(const QString& key) const override;
    std::optional<bool> boolValue(const QString& key) const override;
    std::optional<QString> stringValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    QString path() const { return path_; }
    // Where an unreadable file was moved when the store opened, if it was.
    std::optional<QString> setAsidePath() const { return setAsidePath_; }
    // False while changes cannot reach the disk (the file could not be set aside, or the last
    // write failed; the next change tries again).
    bool isPersisting() const { return persistent_ && lastWriteSucceeded_; }

private:
    void load();
    const rapidjson::Value* find(const QString& key) const;
    void set(const QString& key, rapidjson::Value value);
    void save();

    QString path_;
    rapidjson::Document document_;
    std::optional<QString> setAsidePath_;
    bool persistent_ = true;
    bool lastWriteSucceeded_ = true;
};

} // namespace vellomira
