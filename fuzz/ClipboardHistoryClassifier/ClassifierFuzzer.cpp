// Copied text: classified, folded for search and searched for without crashing; the kept text
// never exceeds its limit.
#include "Features/ClipboardHistory/HistorySearch.h"
#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Features/ClipboardHistory/TextCharacters.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ClassifierInput input;
    input.types = {QStringLiteral("public.utf8-plain-text")};
    input.text = text;
    const Classification result = ItemClassifier::classify(input);
    if (TextCharacters::count(result.text) > ItemClassifier::maximumTextLength) {
        std::abort();
    }
    ClipboardItem item;
    item.kind = result.kind;
    item.text = result.text;
    const SearchIndex index(QList<ClipboardItem>{item});
    index.filter(text);
    return 0;
}
