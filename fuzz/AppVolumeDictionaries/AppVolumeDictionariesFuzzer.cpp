// Feeds arbitrary text to the readers of the mixer's stored dictionaries (ignored
// applications, hidden devices) and to the check that tells an unreadable saved form from an
// empty one. A dictionary read must write a form that reads back the same; a form called
// unreadable must read as empty, since that is what the engine keeps a copy of.
#include "Features/AppVolume/AppVolumeLevels.h"
#include "Features/AppVolume/OutputPriority.h"
#include "Features/AppVolume/UserEqualizerPresets.h"
#include "Platform/AppVolume/StringDictionary.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomira;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QMap<QString, QString> dictionary = StringDictionary::decode(text);
    require(StringDictionary::decode(StringDictionary::encode(dictionary)) == dictionary);

    require(AppVolumeLevels::isReadable(text) || AppVolumeLevels(text).byID().empty());
    require(UserEqualizerPresets::isReadable(text) || UserEqualizerPresets(text).items().empty());
    require(OutputPriority::isReadable(text) || OutputPriority(text).isEmpty());
    return 0;
}
