#include "Platform/ClipboardHistory/KeychainKeyProvider.h"

#include "Host/SecretStore.h"

namespace vellomira {

KeychainKeyProvider::KeychainKeyProvider(std::shared_ptr<SecretStore> store,
                                         const QString& bundleIdentifier)
    : store_(std::move(store)), service_(bundleIdentifier + QStringLiteral(".clipboard-history")),
      account_(QStringLiteral("history-key")) {}

KeychainKeyProvider::ReadOutcome KeychainKeyProvider::readItem(std::optional<SymmetricKey>& key) {
    SecretStore::ReadResult result = store_->read(service_, account_);
    switch (result.status) {
    case SecretStore::ReadStatus::missing:
        return ReadOutcome::missing;
    case SecretStore::ReadStatus::failed:
        return ReadOutcome::failed;
    case SecretStore::ReadStatus::found:
        // An item of another length is damaged; it is reported, never replaced.
        key = SymmetricKey::takeFromBytes(result.data);
        return key ? ReadOutcome::found : ReadOutcome::failed;
    }
    return ReadOutcome::failed;
}

bool KeychainKeyProvider::canProvideKey() {
    std::lock_guard lock(lock_);
    if (cached_) {
        return true;
    }
    std::optional<SymmetricKey> found;
    switch (readItem(found)) {
    case ReadOutcome::found:
        cached_ = found;
        return true;
    case ReadOutcome::missing:
        return store_->canAdd();
    case ReadOutcome::failed:
        return false;
    }
    return false;
}

std::optional<SymmetricKey> KeychainKeyProvider::key(bool creatingIfMissing) {
    std::lock_guard lock(lock_);
    if (cached_) {
        return cached_;
    }
    std::optional<SymmetricKey> found;
    const ReadOutcome outcome = readItem(found);
    if (outcome == ReadOutcome::found) {
        cached_ = found;
        return cached_;
    }
    if (outcome == ReadOutcome::failed || !creatingIfMissing) {
        return std::nullopt;
    }
    std::optional<SymmetricKey> made = SymmetricKey::random();
    if (!made) {
        return std::nullopt;
    }
    switch (store_->add(service_, account_, made->view())) {
    case SecretStore::AddStatus::added:
        cached_ = made;
        return cached_;
    case SecretStore::AddStatus::duplicate:
        // Someone else stored a key first; theirs wins and ours is dropped.
        if (readItem(found) == ReadOutcome::found) {
            cached_ = found;
            return cached_;
        }
        return std::nullopt;
    case SecretStore::AddStatus::failed:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vellomira
