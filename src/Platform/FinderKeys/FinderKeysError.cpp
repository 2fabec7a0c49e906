#include "Platform/FinderKeys/FinderKeysError.h"

namespace vellomira {

const char* FinderKeysError::what() const noexcept {
    switch (kind_) {
    case Kind::permission:
        return "the accessibility permission is missing";
    case Kind::eventTap:
        return "the event tap can not be created";
    case Kind::unavailable:
        return "there is no file manager to take the keys of";
    }
    return "file-manager keys error";
}

} // namespace vellomira
