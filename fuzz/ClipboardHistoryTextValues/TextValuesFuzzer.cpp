// Stored and copied texts that become values: hot keys, colours, limits, every setting and
// panel keys. None may crash; what parses must keep its promises.
#include "Features/ClipboardHistory/ClipboardHistorySettings.h"
#include "Features/ClipboardHistory/ColorValue.h"
#include "Features/ClipboardHistory/HistoryLimit.h"
#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Features/ClipboardHistory/PanelKeymap.h"

#include <cmath>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isFraction(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto combo = HotKeyCombo::fromRawValue(text)) {
        check(combo->modifiers.rawValue() >= 0 && combo->modifiers.rawValue() <= 15);
        check(HotKeyCombo::fromRawValue(combo->rawValue()) == combo);
        combo->validate();
    }
    if (const auto color = ColorValue::parse(text)) {
        check(isFraction(color->red) && isFraction(color->green) && isFraction(color->blue) &&
              isFraction(color->alpha));
    }
    if (const auto limit = HistoryLimit::fromRawValue(text)) {
        check(limit->rawValue() == text);
    }
    QMap<QString, QString> values;
    for (const QString& key : ClipboardHistorySettings::keys()) {
        values.insert(key, text);
    }
    const auto settings = ClipboardHistorySettings::fromValues(values);
    check(ClipboardHistorySettings::fromValues(settings.values()) == settings);
    check(!settings.hotKey || !settings.hotKey->validate());
    for (qint64 mask = 0; mask < 16; ++mask) {
        PanelKeymap::command(PanelKey::character(text), HotKeyCombo::Modifiers(mask));
    }
    return 0;
}
