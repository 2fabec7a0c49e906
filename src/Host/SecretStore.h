#pragma once

#include <QByteArray>
#include <QString>

namespace vellomira {

// The user's store of secrets (the keychain): small items of bytes, each found by a service
// name and an account name. Callable from any thread; calls may block while the store answers.
class SecretStore {
public:
    enum class ReadStatus {
        found,
        // The store answered and holds no such item.
        missing,
        // The store could not be asked, is locked, or gave something unusable. Never to be
        // taken for `missing`: a caller that made a new secret on a failure would replace one
        // it merely could not read.
        failed,
    };

    struct ReadResult {
        ReadStatus status = ReadStatus::failed;
        // The item's bytes when `found`, in an array of their own that the caller may wipe;
        // empty otherwise.
        QByteArray data;
    };

    enum class AddStatus {
        added,
        // An item with this service and account already exists; it was left as it was.
        duplicate,
        failed,
    };

    virtual ~SecretStore() = default;

    virtual ReadResult read(const QString& service, const QString& account) = 0;

    // Whether an item could be added now: the store answers and the place new items go is
    // unlocked. It unlocks nothing itself. A read tells `missing` also of a locked store, which
    // cannot say what it would hold once unlocked: this tells whether a new item would be kept.
    virtual bool canAdd() = 0;

    // Adds an item, never replacing one that exists. `data` may be a view of memory that the
    // caller wipes after the call: a store keeps a copy of the bytes, never the array itself.
    virtual AddStatus add(const QString& service, const QString& account,
                          const QByteArray& data) = 0;
};

} // namespace vellomira
