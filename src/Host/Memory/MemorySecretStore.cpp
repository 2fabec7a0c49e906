#include "Host/Memory/MemorySecretStore.h"

namespace vellomira {

SecretStore::ReadResult MemorySecretStore::read(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (failing_) {
        return {ReadStatus::failed, {}};
    }
    const auto it = items_.find({service, account});
    if (it == items_.end()) {
        return {ReadStatus::missing, {}};
    }
    if (locked_) {
        return {ReadStatus::failed, {}};
    }
    // A real store hands out bytes of its own, never its copy.
    return {ReadStatus::found, QByteArray(it->second.constData(), it->second.size())};
}

bool MemorySecretStore::canAdd() {
    std::lock_guard lock(mutex_);
    return !failing_ && !locked_;
}

SecretStore::AddStatus MemorySecretStore::add(const QString& service, const QString& account,
                                              const QByteArray& data) {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        action = std::exchange(beforeNextAdd_, nullptr);
    }
    if (action) {
        action();
    }
    std::lock_guard lock(mutex_);
    ++adds_;
    if (failing_ || locked_) {
        return AddStatus::failed;
    }
    // The bytes are copied: the caller may wipe the array's memory once this returns.
    const auto [it, inserted] =
        items_.try_emplace({service, account}, QByteArray(data.constData(), data.size()));
    return inserted ? AddStatus::added : AddStatus::duplicate;
}

void MemorySecretStore::setItem(const QString& service, const QString& account,
                                const QByteArray& data) {
    std::lock_guard lock(mutex_);
    items_[{service, account}] = data;
}

void MemorySecretStore::removeItem(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    items_.erase({service, account});
}

std::optional<QByteArray> MemorySecretStore::item(const QString& service,
                                                  const QString& account) const {
    std::lock_guard lock(mutex_);
    const auto it = items_.find({service, account});
    if (it == items_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemorySecretStore::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

void MemorySecretStore::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void MemorySecretStore::beforeNextAdd(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    beforeNextAdd_ = std::move(action);
}

int MemorySecretStore::readCount() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

int MemorySecretStore::addCount() const {
    std::lock_guard lock(mutex_);
    return adds_;
}

} // namespace vellomira
