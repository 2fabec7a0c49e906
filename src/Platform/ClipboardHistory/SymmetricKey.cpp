#include "Platform/ClipboardHistory/SymmetricKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

namespace vellomira {

std::optional<SymmetricKey> SymmetricKey::fromBytes(const QByteArray& bytes) {
    if (bytes.size() != static_cast<qsizetype>(size)) {
        return std::nullopt;
    }
    SymmetricKey key;
    std::memcpy(key.bytes_.data(), bytes.constData(), size);
    return key;
}

std::optional<SymmetricKey> SymmetricKey::takeFromBytes(QByteArray& bytes) {
    std::optional<SymmetricKey> key = fromBytes(bytes);
    // Not detached first: a copy would be wiped, and the memory that held the key freed as
    // it is.
    if (bytes.isDetached()) {
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    return key;
}

std::optional<SymmetricKey> SymmetricKey::random() {
    SymmetricKey key;
    if (RAND_bytes(key.bytes_.data(), static_cast<int>(size)) != 1) {
        return std::nullopt;
    }
    return key;
}

SymmetricKey::~SymmetricKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

QByteArray SymmetricKey::toByteArray() const {
    return QByteArray(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(size));
}

QByteArray SymmetricKey::view() const {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes_.data()),
                                   static_cast<qsizetype>(size));
}

bool operator==(const SymmetricKey& a, const SymmetricKey& b) {
    return CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), SymmetricKey::size) == 0;
}

} // namespace vellomira
