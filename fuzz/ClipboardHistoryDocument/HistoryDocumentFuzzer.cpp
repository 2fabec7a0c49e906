// The history document as read from disk: any bytes either read whole or are refused, and
// whatever reads writes back to a document that reads as the same history.
#include "Features/ClipboardHistory/HistoryDecodingError.h"
#include "Features/ClipboardHistory/HistoryIndex.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const HistoryIndex index = HistoryIndex::decoded(bytes);
        if (HistoryIndex::decoded(index.encoded()) != index) {
            std::abort();
        }
    } catch (const HistoryDecodingError&) {
    }
    return 0;
}
