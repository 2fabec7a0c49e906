#pragma once

#include "Host/FileSystem.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

namespace vellomira {

// Reading files that another program, or a careless hand, may have replaced by something else:
// only a regular file is opened for reading (a symbolic link to one is followed), and the open
// never waits. A named pipe would hold open() until a writer comes, for good, and a device such
// as /dev/zero never ends; both are refused before they are opened.
struct RegularFile {
    using Failure = FileSystem::ReadFailure;

    // The regular file at `path`, open for reading; nothing for anything else, and `failure`,
    // when given, says why.
    static std::unique_ptr<QFile> open(const QString& path, Failure* failure = nullptr);

    // The whole content of the regular file at `path` when it holds at most `maximumBytes`
    // (also when it grows while it is read); nothing otherwise.
    static std::optional<QByteArray> read(const QString& path, qint64 maximumBytes,
                                          Failure* failure = nullptr);

    // The first `maximumBytes` of the regular file at `path`, or all of it when it is shorter.
    static std::optional<QByteArray> readStart(const QString& path, qint64 maximumBytes,
                                               Failure* failure = nullptr);

    // The same of the file `name` in the open folder `folder`: the files of a folder read one
    // after another are found without walking their path again.
    static std::optional<QByteArray> readAt(int folder, const QByteArray& name, qint64 maximumBytes,
                                            Failure* failure = nullptr);
};

} // namespace vellomira
