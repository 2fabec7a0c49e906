#pragma once

#include "Platform/ClipboardHistory/KeyProvider.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace vellomira {

// Seals and opens the payloads of private clipboard items (AES-256-GCM, a fresh 12-byte nonce
// per box, laid out as nonce, ciphertext, 16-byte tag) and turns a plain content fingerprint
// into a keyed one. Copies share the key provider and the creation rule.
class PrivateItemCipher {
public:
    static constexpr int nonceLength = 12;
    static constexpr int tagLength = 16;
    static constexpr int overhead = nonceLength + tagLength;

    // Decides, whenever a key would have to be made because none exists, whether that may
    // happen. The history refuses while it still holds items sealed under a key that went
    // missing: a new key would leave them unreadable for good, so they stay unavailable until
    // the user clears them.
    using KeyCreationRule = std::function<bool()>;

    // With no rule, a missing key is always made on first need.
    explicit PrivateItemCipher(std::shared_ptr<KeyProvider> keyProvider,
                               KeyCreationRule mayCreateKey = {});

    // Throws CipherError (keyUnavailable, corrupt) or CryptoLibraryError. May create the key.
    QByteArray seal(const QByteArray& plaintext) const;
    // Throws CipherError (keyUnavailable, corrupt). Never creates the key.
    QByteArray open(const QByteArray& box) const;
    // 64 lower-case hexadecimal digits. Throws CipherError::keyUnavailable. May create the key.
    QString keyedFingerprint(const QString& fingerprint) const;
    // A key exists and can be read. Never creates one.
    bool isKeyAvailable() const;
    // A cipher that seals with the key this one would seal with now and asks nothing more of
    // the key provider or the creation rule: for sealing away from the thread the rule belongs
    // to. Throws CipherError::keyUnavailable. May create the key.
    PrivateItemCipher sealingNow() const;
    // The same for opening, with the key that exists now. Throws CipherError::keyUnavailable.
    // Never creates the key.
    PrivateItemCipher openingNow() const;

    const std::shared_ptr<KeyProvider>& keyProvider() const { return keyProvider_; }

private:
    SymmetricKey keyForWriting() const;

    std::shared_ptr<KeyProvider> keyProvider_;
    KeyCreationRule mayCreateKey_;
};

} // namespace vellomira
