#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vellomira {

class FeatureRegistryError : public std::exception {
public:
    enum class Kind { duplicateID, unknownID, invalidID };

    static FeatureRegistryError duplicateID(const QString& id) { return {Kind::duplicateID, id}; }
    static FeatureRegistryError unknownID(const QString& id) { return {Kind::unknownID, id}; }
    static FeatureRegistryError invalidID() { return {Kind::invalidID, QString()}; }

    Kind kind() const { return kind_; }
    // The repeated or unknown id; empty for invalidID.
    const QString& id() const { return id_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const FeatureRegistryError& a, const FeatureRegistryError& b) {
        return a.kind_ == b.kind_ && a.id_ == b.id_;
    }

private:
    FeatureRegistryError(Kind kind, QString id);

    Kind kind_;
    QString id_;
    std::string message_;
};

} // namespace vellomira
