#pragma once

#include "Host/UserDefaults.h"

#include <QVariant>
#include <map>

namespace vellomira {

// User defaults in memory. Besides the typed setters, a test can store a value of any other
// type with setRaw to see how readers treat it.
class MemoryUserDefaults final : public UserDefaults {
public:
    bool contains(const QString& key) const override { return values_.contains(key); }
    std::optional<bool> boolValue(const QString& key) const override;
    std::optional<QString> stringValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override { values_[key] = QVariant(value); }
    void setString(const QString& key, const QString& value) override {
        values_[key] = QVariant(value);
    }
    void remove(const QString& key) override { values_.erase(key); }

    void setRaw(const QString& key, const QVariant& value) { values_[key] = value; }
    const std::map<QString, QVariant>& values() const { return values_; }

private:
    std::map<QString, QVariant> values_;
};

} // namespace vellomira
