#include "Platform/ClipboardHistory/PrivateItemCipher.h"

#include "Platform/ClipboardHistory/CipherError.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace vellomira {

namespace {

// Fetching an algorithm is costly in OpenSSL 3; the implementation is looked up once.
EVP_CIPHER* aes256gcm() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

// One context per thread, reset by every init, so sealing many payloads allocates nothing
// but the output.
EVP_CIPHER_CTX* threadContext() {
    struct Holder {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        ~Holder() { EVP_CIPHER_CTX_free(context); }
    };
    thread_local Holder holder;
    return holder.context;
}

unsigned char* bytes(QByteArray& array) {
    return reinterpret_cast<unsigned char*>(array.data());
}

const unsigned char* bytes(const QByteArray& array) {
    return reinterpret_cast<const unsigned char*>(array.constData());
}

} // namespace

PrivateItemCipher::PrivateItemCipher(std::shared_ptr<KeyProvider> keyProvider,
                                     KeyCreationRule mayCreateKey)
    : keyProvider_(std::move(keyProvider)), mayCreateKey_(std::move(mayCreateKey)) {}

SymmetricKey PrivateItemCipher::keyForWriting() const {
    if (!mayCreateKey_) {
        if (auto key = keyProvider_->key(true)) {
            return *key;
        }
        throw CipherError::keyUnavailable();
    }
    // Ask without creating first, so that the rule is consulted only when a key would really
    // have to be made.
    if (auto key = keyProvider_->key(false)) {
        return *key;
    }
    if (!mayCreateKey_()) {
        throw CipherError::keyUnavailable();
    }
    if (auto key = keyProvider_->key(true)) {
        return *key;
    }
    throw CipherError::keyUnavailable();
}

QByteArray PrivateItemCipher::seal(const QByteArray& plaintext) const {
    const SymmetricKey key = keyForWriting();
    if (plaintext.size() > INT_MAX - overhead) {
        throw CipherError::corrupt();
    }
    QByteArray box(plaintext.size() + overhead, Qt::Uninitialized);
    unsigned char* nonce = bytes(box);
    unsigned char* ciphertext = nonce + nonceLength;
    unsigned char* tag = ciphertext + plaintext.size();
    if (RAND_bytes(nonce, nonceLength) != 1) {
        throw CryptoLibraryError::fromLibrary("cannot draw a nonce");
    }
    EVP_CIPHER_CTX* context = threadContext();
    int written = 0;
    int finalWritten = 0;
    if (context == nullptr || aes256gcm() == nullptr ||
        EVP_EncryptInit_ex2(context, aes256gcm(), key.data(), nonce, nullptr) != 1 ||
        EVP_EncryptUpdate(context, ciphertext, &written, bytes(plaintext),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context, ciphertext + written, &finalWritten) != 1) {
        throw CryptoLibraryError::fromLibrary("cannot encrypt");
    }
    if (EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tagLength, tag) != 1) {
        throw CipherError::corrupt();
    }
    return box;
}

QByteArray PrivateItemCipher::open(const QByteArray& box) const {
    const std::optional<SymmetricKey> key = keyProvider_->key(false);
    if (!key) {
        throw CipherError::keyUnavailable();
    }
    if (box.size() < overhead) {
        throw CipherError::corrupt();
    }
    const unsigned char* nonce = bytes(box);
    const unsigned char* ciphertext = nonce + nonceLength;
    const int length = static_cast<int>(box.size() - overhead);
    // The library wants a writable tag buffer.
    std::array<unsigned char, tagLength> tag{};
    std::copy_n(ciphertext + length, tagLength, tag.begin());

    QByteArray plaintext(length, Qt::Uninitialized);
    EVP_CIPHER_CTX* context = threadContext();
    int written = 0;
    int finalWritten = 0;
    if (context == nullptr || aes256gcm() == nullptr ||
        EVP_DecryptInit_ex2(context, aes256gcm(), key->data(), nonce, nullptr) != 1 ||
        EVP_DecryptUpdate(context, bytes(plaintext), &written, ciphertext, length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context, bytes(plaintext) + written, &finalWritten) != 1) {
        // Whatever was decrypted before the tag failed must not leave this function.
        OPENSSL_cleanse(plaintext.data(), static_cast<size_t>(plaintext.size()));
        throw CipherError::corrupt();
    }
    return plaintext;
}

QString PrivateItemCipher::keyedFingerprint(const QString& fingerprint) const {
    const SymmetricKey key = keyForWriting();

    std::array<unsigned char, 32> derived{};
    // Wiped however this function ends, like the key it comes from.
    struct WipeOnExit {
        std::array<unsigned char, 32>& bytes;
        ~WipeOnExit() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } const wipeDerived{derived};
    {
        std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(
            EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
        std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(
            kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr, &EVP_KDF_CTX_free);
        char digest[] = "SHA256";
        char info[] = "vellomira.clipboard-history.fingerprint";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_octet_string(
                OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(key.data()), SymmetricKey::size),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info - 1),
            OSSL_PARAM_construct_end(),
        };
        if (!context ||
            EVP_KDF_derive(context.get(), derived.data(), derived.size(), params) != 1) {
            throw CryptoLibraryError::fromLibrary("cannot derive the fingerprint key");
        }
    }

    const QByteArray text = fingerprint.toUtf8();
    std::array<unsigned char, 32> code{};
    size_t codeLength = 0;
    const unsigned char* result = EVP_Q_mac(
        nullptr, "HMAC", nullptr, "SHA256", nullptr, derived.data(), derived.size(), bytes(text),
        static_cast<size_t>(text.size()), code.data(), code.size(), &codeLength);
    if (result == nullptr || codeLength != code.size()) {
        throw CryptoLibraryError::fromLibrary("cannot compute the keyed fingerprint");
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(code.data()), code.size()).toHex());
}

bool PrivateItemCipher::isKeyAvailable() const {
    return keyProvider_->key(false).has_value();
}

namespace {

// Gives the one key it was made with.
class FixedKeyProvider final : public KeyProvider {
public:
    explicit FixedKeyProvider(SymmetricKey key) : key_(std::move(key)) {}
    std::optional<SymmetricKey> key(bool /*creatingIfMissing*/) override { return key_; }

private:
    const SymmetricKey key_;
};

} // namespace

PrivateItemCipher PrivateItemCipher::sealingNow() const {
    return PrivateItemCipher(std::make_shared<FixedKeyProvider>(keyForWriting()));
}

PrivateItemCipher PrivateItemCipher::openingNow() const {
    std::optional<SymmetricKey> key = keyProvider_->key(false);
    if (!key) {
        throw CipherError::keyUnavailable();
    }
    return PrivateItemCipher(std::make_shared<FixedKeyProvider>(std::move(*key)));
}

} // namespace vellomira
