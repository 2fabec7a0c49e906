#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace vellomira {

// Why the history's files could not serve a request.
class DiskStoreError : public std::exception {
public:
    enum class Kind {
        // A payload file to be read is missing or cannot be read.
        missingBlob,
        // A private payload cannot be sealed, or cannot be opened because there is no key.
        keyUnavailable,
        // "index.json" exists but cannot be read.
        unreadableIndex,
        // "index.json" was written by a newer version of the program.
        newerIndex,
    };

    static DiskStoreError missingBlob() { return DiskStoreError(Kind::missingBlob); }
    static DiskStoreError keyUnavailable() { return DiskStoreError(Kind::keyUnavailable); }
    static DiskStoreError unreadableIndex() { return DiskStoreError(Kind::unreadableIndex); }
    static DiskStoreError newerIndex() { return DiskStoreError(Kind::newerIndex); }

    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

    friend bool operator==(const DiskStoreError& a, const DiskStoreError& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit DiskStoreError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

// A directory, file or move of the history that the file system refused; says which and why.
class HistoryFileError : public std::runtime_error {
public:
    explicit HistoryFileError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

} // namespace vellomira
