#pragma once

#include "Platform/ClipboardHistory/KeyProvider.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace vellomira {

class SecretStore;

// Keeps the private-items key in the user's secret store: one 32-byte item per user account
// and program identifier, made at random on first need. An item that exists is never
// replaced, and a store that fails is never taken for one that has no item.
class KeychainKeyProvider final : public KeyProvider {
public:
    KeychainKeyProvider(std::shared_ptr<SecretStore> store, const QString& bundleIdentifier);

    std::optional<SymmetricKey> key(bool creatingIfMissing) override;
    // With no key yet, whether the store would keep one: a locked keyring tells the key
    // missing as well.
    bool canProvideKey() override;

    const QString& service() const { return service_; }
    const QString& account() const { return account_; }

private:
    enum class ReadOutcome { found, missing, failed };
    ReadOutcome readItem(std::optional<SymmetricKey>& key);

    std::shared_ptr<SecretStore> store_;
    const QString service_;
    const QString account_;
    std::mutex lock_;
    std::optional<SymmetricKey> cached_;
};

} // namespace vellomira
