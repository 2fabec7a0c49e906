#include "Platform/ClipboardHistory/CipherError.h"

#include <openssl/err.h>

namespace vellomira {

const char* CipherError::what() const noexcept {
    switch (kind_) {
    case Kind::keyUnavailable:
        return "the private-items key is unavailable";
    case Kind::corrupt:
        return "a sealed box is corrupt";
    }
    return "cipher error";
}

CryptoLibraryError CryptoLibraryError::fromLibrary(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return CryptoLibraryError(what);
    }
    char reason[256] = {};
    ERR_error_string_n(code, reason, sizeof reason);
    return CryptoLibraryError(what + ": " + reason);
}

} // namespace vellomira
