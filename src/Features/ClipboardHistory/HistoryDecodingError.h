#pragma once

#include <QString>
#include <stdexcept>

namespace vellomira {

// Why a saved history document could not be read. The coding path names where, as in
// "items[3].detail".
class HistoryDecodingError : public std::runtime_error {
public:
    enum class Kind { notJSON, keyNotFound, typeMismatch, dataCorrupted };

    HistoryDecodingError(Kind kind, QString codingPath, QString description);

    Kind kind() const { return kind_; }
    const QString& codingPath() const { return codingPath_; }
    const QString& description() const { return description_; }

private:
    Kind kind_;
    QString codingPath_;
    QString description_;
};

} // namespace vellomira
