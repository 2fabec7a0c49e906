#include "Platform/ClipboardHistory/DiskStoreError.h"

namespace vellomira {

const char* DiskStoreError::what() const noexcept {
    switch (kind_) {
    case Kind::missingBlob:
        return "a payload file of the history is missing or unreadable";
    case Kind::keyUnavailable:
        return "the private-items key is unavailable";
    case Kind::unreadableIndex:
        return "the history index cannot be read";
    case Kind::newerIndex:
        return "the history index was written by a newer version";
    }
    return "history disk store error";
}

} // namespace vellomira
