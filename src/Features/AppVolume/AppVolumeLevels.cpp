#include "Features/AppVolume/AppVolumeLevels.h"

#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/DisplayOrder.h"
#include "Features/AppVolume/SavedFormReader.h"
#include "Support/Json.h"

#include <algorithm>
#include <vector>

namespace vellomira {

namespace {

int clampedInt(std::int64_t value, int lowest, int highest) {
    return static_cast<int>(std::clamp<std::int64_t>(value, lowest, highest));
}

// One saved record; `output` is the single device of an older form, read but never written.
std::optional<AppVolumeLevel> decodeRecord(const rapidjson::Value& record) {
    namespace read = SavedFormReader;
    if (!record.IsObject()) {
        return std::nullopt;
    }
    const auto* percentValue = read::member(record, "percent");
    const auto* mutedValue = read::member(record, "muted");
    if (percentValue == nullptr || mutedValue == nullptr || !mutedValue->IsBool()) {
        return std::nullopt;
    }
    const auto percent = read::integer(*percentValue);
    if (!percent) {
        return std::nullopt;
    }
    std::int64_t boost = 1;
    if (const auto* value = read::member(record, "boost")) {
        const auto stored = read::integer(*value);
        if (!stored) {
            return std::nullopt;
        }
        boost = *stored;
    }
    std::optional<QString> output;
    if (const auto* value = read::member(record, "output")) {
        output = read::text(*value);
        if (!output) {
            return std::nullopt;
        }
    }
    std::optional<QStringList> outputs;
    if (const auto* value = read::member(record, "outputs")) {
        outputs = read::texts(*value);
        if (!outputs) {
            return std::nullopt;
        }
    }
    QList<int> bands;
    if (const auto* value = read::member(record, "bands")) {
        const auto stored = read::integers(*value);
        if (!stored) {
            return std::nullopt;
        }
        for (const std::int64_t gain : *stored) {
            bands.append(
                clampedInt(gain, AppVolumeEqualizer::minimumGain, AppVolumeEqualizer::maximumGain));
        }
    }

    AppVolumeLevel level = AppVolumeLevel::normal();
    level.setPercent(clampedInt(*percent, 0, 100));
    if (mutedValue->GetBool()) {
        level.toggleMute();
    }
    level.setBoost(clampedInt(boost, AppVolumeLevel::minimumBoost, AppVolumeLevel::maximumBoost));
    if (outputs) {
        level.setOutputs(*outputs);
    } else if (output) {
        level.setOutputs({*output});
    }
    level.setBands(bands);
    return level;
}

std::optional<std::map<QString, AppVolumeLevel>> decode(const QString& text) {
    rapidjson::Document document;
    if (!json::parse(document, text.toUtf8()) || !document.IsObject()) {
        return std::nullopt;
    }
    std::map<QString, AppVolumeLevel> levels;
    // By index: RapidJSON's member iterators compare ambiguously under C++20 with clang.
    for (rapidjson::SizeType i = 0; i < document.MemberCount(); ++i) {
        const auto& member = document.MemberBegin()[i];
        const auto level = decodeRecord(member.value);
        if (!level) {
            return std::nullopt;
        }
        const QString id = json::toQString(member.name);
        if (level->isNeutral()) {
            levels.erase(id);
        } else {
            levels.insert_or_assign(id, *level);
        }
    }
    return levels;
}

void writeRecord(json::Writer& writer, const AppVolumeLevel& level) {
    // Members in ascending order of their names; those at their default are left out.
    writer.StartObject();
    if (level.bands() != AppVolumeEqualizer::flat()) {
        json::writeKey(writer, "bands");
        writer.StartArray();
        for (const int gain : level.bands()) {
            writer.Int(gain);
        }
        writer.EndArray();
    }
    if (level.boost() != 1) {
        json::writeKey(writer, "boost");
        writer.Int(level.boost());
    }
    json::writeKey(writer, "muted");
    writer.Bool(level.isMuted());
    if (!level.outputs().isEmpty()) {
        json::writeKey(writer, "outputs");
        writer.StartArray();
        for (const QString& uid : level.outputs()) {
            json::writeString(writer, uid);
        }
        writer.EndArray();
    }
    json::writeKey(writer, "percent");
    writer.Int(level.percent());
    writer.EndObject();
}

} // namespace

AppVolumeLevels::AppVolumeLevels(const std::optional<QString>& encoded) {
    if (encoded) {
        byID_ = decode(*encoded).value_or(std::map<QString, AppVolumeLevel>{});
    }
}

bool AppVolumeLevels::isReadable(const QString& encoded) {
    return decode(encoded).has_value();
}

AppVolumeLevel AppVolumeLevels::level(const QString& id) const {
    const auto found = byID_.find(id);
    return found == byID_.end() ? AppVolumeLevel::normal() : found->second;
}

void AppVolumeLevels::update(const QString& id, const std::optional<QString>& bundleID,
                             const std::function<void(AppVolumeLevel&)>& change) {
    AppVolumeLevel changed = level(id);
    change(changed);
    if (changed.isNeutral()) {
        byID_.erase(id);
    } else {
        byID_.insert_or_assign(id, std::move(changed));
    }
    if (!bundleID) {
        transient_.insert(id);
    }
}

bool AppVolumeLevels::hasOutputs() const {
    return std::any_of(byID_.begin(), byID_.end(),
                       [](const auto& entry) { return !entry.second.outputs().isEmpty(); });
}

std::optional<QString> AppVolumeLevels::encoded() const {
    std::vector<std::pair<QString, const AppVolumeLevel*>> saved;
    for (const auto& [id, level] : byID_) {
        if (!transient_.contains(id)) {
            saved.emplace_back(id, &level);
        }
    }
    if (saved.empty()) {
        return std::nullopt;
    }
    std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) {
        return DisplayOrder::scalarLess(a.first, b.first);
    });
    rapidjson::StringBuffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    for (const auto& [id, level] : saved) {
        json::writeString(writer, id);
        writeRecord(writer, *level);
    }
    writer.EndObject();
    return QString::fromUtf8(json::toByteArray(buffer));
}

} // namespace vellomira
