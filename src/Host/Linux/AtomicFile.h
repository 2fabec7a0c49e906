#pragma once

#include <QByteArray>
#include <QString>

namespace vellomira {

// Writing files so that a crash or a full disk never leaves a half-written one behind.
struct AtomicFile {
    // Creates `directory` and its missing parents with permissions 0700; directories that
    // already exist keep theirs. False, with a reason in `error`, when it cannot.
    static bool makePrivateDirectories(const QString& directory, QString* error = nullptr);

    // Writes `data` to a temporary file beside `path` (permissions `mode`), flushes it to disk,
    // renames it over `path` and flushes the directory. On failure `path` keeps its old
    // content, the temporary file is removed, and `error` says why. The parent directory must
    // exist.
    static bool write(const QString& path, const QByteArray& data, int mode = 0600,
                      QString* error = nullptr);

    // Writes `data` straight to `path` (permissions `mode`), neither through a temporary file
    // nor flushed: for files that nothing names until the file system is synced, where one sync
    // for many files costs what one flush per file would cost for each. A symbolic link at
    // `path` is refused. On failure nothing stays at `path`.
    static bool writeUnsynced(const QString& path, const QByteArray& data, int mode = 0600,
                              QString* error = nullptr);

    // Removes the temporary files that writes of `path` cut short by a crash left beside it.
    // Only while nothing writes `path`: a write in progress would lose its temporary file.
    static void removeInterruptedWrites(const QString& path);
    // Whether this thread's last failure was for want of a file descriptor.
    static bool lastFailureWasOutOfDescriptors();
    // Records the error of a failed file operation made elsewhere as this thread's last failure.
    static void noteFailure(int code);
};

} // namespace vellomira
