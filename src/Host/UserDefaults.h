#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// The user defaults: a persistent, typed key-value store of small settings. Booleans stay
// Booleans and texts stay texts; a key that holds another type reads as absent through both
// accessors (and is kept as it is). Writes are persisted by the store; none of them fails from
// the caller's point of view.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual bool contains(const QString& key) const = 0;
    virtual std::optional<bool> boolValue(const QString& key) const = 0;
    virtual std::optional<QString> stringValue(const QString& key) const = 0;

    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace vellomira
