#pragma once

#include "Host/FileSystem.h"

namespace vellomira {

// The file system itself, with POSIX calls where the guarantees matter (permissions, renames
// that never replace, fsync through AtomicFile, fsync or syncfs for what was written unsynced).
class PosixFileSystem final : public FileSystem {
public:
    bool exists(const QString& path) const override;
    bool isDirectory(const QString& path) const override;
    std::optional<Identity> identity(const QString& path) const override;
    bool makePrivateDirectory(const QString& path, QString* error = nullptr) override;
    bool writeAtomically(const QString& path, const QByteArray& data,
                         QString* error = nullptr) override;
    bool writeUnsynced(const QString& path, const QByteArray& data,
                       QString* error = nullptr) override;
    bool syncWrites(const QStringList& paths, QString* error = nullptr) override;
    bool lastFailureWasOutOfDescriptors() const override;
    void removeInterruptedWrites(const QString& path) override;
    std::optional<QByteArray> read(const QString& path, qint64 maximumBytes = readLimit,
                                   ReadFailure* failure = nullptr) const override;
    std::optional<QByteArray> readStart(const QString& path, qint64 maximumBytes,
                                        ReadFailure* failure = nullptr) const override;
    bool setPermissions(const QString& path, int mode) override;
    std::optional<int> permissions(const QString& path) const override;
    std::optional<QStringList> list(const QString& directory) const override;
    bool remove(const QString& path) override;
    bool moveWithoutReplacing(const QString& from, const QString& to,
                              QString* error = nullptr) override;
};

} // namespace vellomira
