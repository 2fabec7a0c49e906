#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vellomira {

class CipherError : public std::exception {
public:
    enum class Kind {
        // No key could be obtained.
        keyUnavailable,
        // A sealed box cannot be produced, parsed, authenticated or decrypted.
        corrupt,
    };

    static CipherError keyUnavailable() { return CipherError(Kind::keyUnavailable); }
    static CipherError corrupt() { return CipherError(Kind::corrupt); }

    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

    friend bool operator==(const CipherError& a, const CipherError& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit CipherError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

// The cryptography library failed at something that should not fail (encrypting with a valid
// key, drawing random bytes); carries the library's own reason.
class CryptoLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The library's latest error on this thread, prefixed by `what`; clears the library's queue.
    static CryptoLibraryError fromLibrary(const std::string& what);
};

} // namespace vellomira
