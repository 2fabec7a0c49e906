#pragma once

#include "Host/SecretStore.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace vellomira {

// A secret store in memory that a test can fill, lock, and watch.
class MemorySecretStore final : public SecretStore {
public:
    ReadResult read(const QString& service, const QString& account) override;
    bool canAdd() override;
    AddStatus add(const QString& service, const QString& account, const QByteArray& data) override;

    // Puts an item in place directly, replacing any (as another program might have).
    void setItem(const QString& service, const QString& account, const QByteArray& data);
    void removeItem(const QString& service, const QString& account);
    std::optional<QByteArray> item(const QString& service, const QString& account) const;

    // While set, reads answer `failed` and adds `failed`, as an unreachable store.
    void setFailing(bool failing);
    // While set, the store is locked as the Secret Service is: a read of an item that exists
    // fails, one of an item that does not answers `missing`, and adds fail.
    void setLocked(bool locked);
    // Runs at the start of the next add only, before the store looks for the item: how a test
    // lets another process add the same item in between a caller's read and its add.
    void beforeNextAdd(std::function<void()> action);

    int readCount() const;
    int addCount() const;

private:
    using Key = std::pair<QString, QString>;

    mutable std::mutex mutex_;
    std::map<Key, QByteArray> items_;
    bool failing_ = false;
    bool locked_ = false;
    std::function<void()> beforeNextAdd_;
    int reads_ = 0;
    int adds_ = 0;
};

} // namespace vellomira
