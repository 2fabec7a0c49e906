#pragma once

#include "Host/AppDirectories.h"

namespace vellomira {

// Directories a test names; nothing is created.
class MemoryAppDirectories final : public AppDirectories {
public:
    MemoryAppDirectories(QString data = QStringLiteral("/home/test/.local/share"),
                         QString temporary = QStringLiteral("/run/user/1000"))
        : data_(std::move(data)), temporary_(std::move(temporary)) {}

    QString dataDirectory() const override { return data_; }
    QString temporaryDirectory() const override { return temporary_; }

private:
    QString data_;
    QString temporary_;
};

} // namespace vellomira
