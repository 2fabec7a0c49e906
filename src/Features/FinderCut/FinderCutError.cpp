#include "Features/FinderCut/FinderCutError.h"

namespace vellomira {

const char* FinderCutError::what() const noexcept {
    switch (kind_) {
    case Kind::unavailable:
        return "the file manager's menu titles can not be read";
    case Kind::permission:
        return "the accessibility permission is missing";
    case Kind::eventTap:
        return "the keyboard event tap can not be created";
    }
    return "file-manager cut error";
}

} // namespace vellomira
