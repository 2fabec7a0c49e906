#pragma once

#include "Host/SecretStore.h"

namespace vellomira {

// The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret. Items are found by
// their "service" and "account" attributes. It never unlocks or creates a collection, so it
// never shows a prompt: a locked or absent keyring reads as a failure, never as a missing item.
class SecretServiceStore final : public SecretStore {
public:
    ReadResult read(const QString& service, const QString& account) override;
    bool canAdd() override;
    AddStatus add(const QString& service, const QString& account, const QByteArray& data) override;
};

} // namespace vellomira
