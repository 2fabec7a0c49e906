#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <optional>

namespace vellomira {

// A 256-bit key. Its bytes are wiped when the value goes away, so copies of the private-items
// key do not linger in freed memory.
class SymmetricKey {
public:
    static constexpr std::size_t size = 32;

    // Absent unless `bytes` holds exactly 32 bytes.
    static std::optional<SymmetricKey> fromBytes(const QByteArray& bytes);
    // The same, then `bytes` is overwritten in place with zeros, unless another array shares
    // its memory: the key read from the keychain lingers nowhere but in the key.
    static std::optional<SymmetricKey> takeFromBytes(QByteArray& bytes);
    // A new key from the system's cryptographic random source; absent when it cannot give one.
    static std::optional<SymmetricKey> random();

    SymmetricKey(const SymmetricKey& other) = default;
    SymmetricKey& operator=(const SymmetricKey& other) = default;
    ~SymmetricKey();

    const unsigned char* data() const { return bytes_.data(); }
    QByteArray toByteArray() const;
    // The key's own bytes, not copied: valid while this key lives, wiped with it.
    QByteArray view() const;

    friend bool operator==(const SymmetricKey& a, const SymmetricKey& b);

private:
    SymmetricKey() = default;

    std::array<unsigned char, size> bytes_{};
};

} // namespace vellomira
