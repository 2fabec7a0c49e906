#include "Features/AppVolume/UserEqualizerPresets.h"

#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/SavedFormReader.h"
#include "Support/Json.h"

#include <algorithm>
#include <limits>

namespace vellomira {

namespace {

QString key(const QString& name) {
    return name.trimmed().toLower();
}

// The stored name is lower-cased but not trimmed: a name read with a leading blank can be
// listed, but no key (which is always trimmed) finds it.
bool matches(const UserEqualizerPreset& item, const QString& nameKey) {
    return item.name.toLower() == nameKey;
}

std::optional<std::vector<UserEqualizerPreset>> decode(const QString& text) {
    std::vector<UserEqualizerPreset> items;
    const bool read = SavedFormReader::forEachObject(text, [&](const rapidjson::Value& object) {
        const auto* name = SavedFormReader::member(object, "name");
        const auto* bands = SavedFormReader::member(object, "bands");
        auto nameText = name ? SavedFormReader::text(*name) : std::nullopt;
        const auto gains = bands ? SavedFormReader::integers(*bands) : std::nullopt;
        if (!nameText || !gains) {
            return false;
        }
        QList<int> stored;
        stored.reserve(gains->size());
        for (const std::int64_t gain : *gains) {
            // Gains are kept as stored; one that an int cannot hold is no gain we ever wrote.
            if (gain < std::numeric_limits<int>::min() || gain > std::numeric_limits<int>::max()) {
                return false;
            }
            stored.append(static_cast<int>(gain));
        }
        items.push_back({std::move(*nameText), std::move(stored)});
        return true;
    });
    return read ? std::optional(std::move(items)) : std::nullopt;
}

} // namespace

UserEqualizerPresets::UserEqualizerPresets(const std::optional<QString>& encoded) {
    if (encoded) {
        items_ = decode(*encoded).value_or(std::vector<UserEqualizerPreset>{});
    }
}

bool UserEqualizerPresets::isReadable(const QString& encoded) {
    return decode(encoded).has_value();
}

std::optional<QString> UserEqualizerPresets::encoded() const {
    if (items_.empty()) {
        return std::nullopt;
    }
    rapidjson::StringBuffer buffer;
    json::Writer writer(buffer);
    writer.StartArray();
    for (const auto& item : items_) {
        writer.StartObject();
        json::writeKey(writer, "name");
        json::writeString(writer, item.name);
        json::writeKey(writer, "bands");
        writer.StartArray();
        for (const int gain : item.bands) {
            writer.Int(gain);
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    return QString::fromUtf8(json::toByteArray(buffer));
}

std::vector<UserEqualizerPreset>::iterator UserEqualizerPresets::find(const QString& name) {
    const QString nameKey = key(name);
    return std::find_if(items_.begin(), items_.end(),
                        [&](const UserEqualizerPreset& item) { return matches(item, nameKey); });
}

std::vector<UserEqualizerPreset>::const_iterator
UserEqualizerPresets::find(const QString& name) const {
    const QString nameKey = key(name);
    return std::find_if(items_.begin(), items_.end(),
                        [&](const UserEqualizerPreset& item) { return matches(item, nameKey); });
}

bool UserEqualizerPresets::contains(const QString& name) const {
    return find(name) != items_.end();
}

bool UserEqualizerPresets::save(const QString& name, const QList<int>& bands) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    UserEqualizerPreset preset{trimmed, AppVolumeEqualizer::normalized(bands)};
    const auto existing = find(trimmed);
    if (existing != items_.end()) {
        *existing = std::move(preset);
    } else {
        items_.push_back(std::move(preset));
    }
    return true;
}

bool UserEqualizerPresets::rename(const QString& name, const QString& newName) {
    const QString trimmed = newName.trimmed();
    const auto item = find(name);
    if (item == items_.end() || trimmed.isEmpty()) {
        return false;
    }
    const auto holder = find(trimmed);
    if (holder != items_.end() && holder != item) {
        return false;
    }
    item->name = trimmed;
    return true;
}

void UserEqualizerPresets::remove(const QString& name) {
    const auto item = find(name);
    if (item != items_.end()) {
        items_.erase(item);
    }
}

} // namespace vellomira
