#include "Features/AppVolume/OutputPriority.h"

#include "Features/AppVolume/SavedFormReader.h"
#include "Support/Json.h"

#include <QSet>
#include <algorithm>
#include <limits>

namespace vellomira {

namespace {

std::optional<std::vector<OutputPriority::Entry>> decode(const QString& text) {
    std::vector<OutputPriority::Entry> entries;
    const bool read = SavedFormReader::forEachObject(text, [&](const rapidjson::Value& object) {
        const auto* uid = SavedFormReader::member(object, "uid");
        const auto* name = SavedFormReader::member(object, "name");
        auto uidText = uid ? SavedFormReader::text(*uid) : std::nullopt;
        auto nameText = name ? SavedFormReader::text(*name) : std::nullopt;
        if (!uidText || !nameText) {
            return false;
        }
        entries.push_back({std::move(*uidText), std::move(*nameText)});
        return true;
    });
    return read ? std::optional(std::move(entries)) : std::nullopt;
}

QSet<QString> uids(const std::vector<OutputDevice>& devices) {
    QSet<QString> result;
    for (const auto& device : devices) {
        result.insert(device.uid);
    }
    return result;
}

const OutputDevice* firstDefault(const std::vector<OutputDevice>& devices) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [](const OutputDevice& device) { return device.isDefault; });
    return found == devices.end() ? nullptr : &*found;
}

} // namespace

OutputPriority::OutputPriority(const std::optional<QString>& encoded) {
    if (encoded) {
        entries_ = decode(*encoded).value_or(std::vector<Entry>{});
    }
}

bool OutputPriority::isReadable(const QString& encoded) {
    return decode(encoded).has_value();
}

std::optional<QString> OutputPriority::encoded() const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    rapidjson::StringBuffer buffer;
    json::Writer writer(buffer);
    writer.StartArray();
    for (const auto& entry : entries_) {
        writer.StartObject();
        json::writeKey(writer, "uid");
        json::writeString(writer, entry.uid);
        json::writeKey(writer, "name");
        json::writeString(writer, entry.name);
        writer.EndObject();
    }
    writer.EndArray();
    return QString::fromUtf8(json::toByteArray(buffer));
}

std::vector<OutputPriority::Row>
OutputPriority::rows(const std::vector<OutputDevice>& connected) const {
    const QSet<QString> connectedUIDs = uids(connected);
    QSet<QString> listed;
    std::vector<Row> result;
    for (const auto& entry : entries_) {
        listed.insert(entry.uid);
        result.push_back({entry.uid, entry.name, connectedUIDs.contains(entry.uid)});
    }
    for (const auto& device : OutputDevice::ordered(connected)) {
        if (!listed.contains(device.uid)) {
            result.push_back({device.uid, device.name, true});
        }
    }
    return result;
}

void OutputPriority::move(const QString& uid, int offset,
                          const std::vector<OutputDevice>& connected) {
    std::vector<Row> all = rows(connected);
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Row& row) { return row.uid == uid; });
    if (found == all.end()) {
        return;
    }
    const auto index = static_cast<long long>(found - all.begin());
    const long long other = index + offset;
    if (other < 0 || other >= static_cast<long long>(all.size())) {
        return;
    }
    std::swap(all[static_cast<std::size_t>(index)], all[static_cast<std::size_t>(other)]);
    entries_.clear();
    for (const auto& row : all) {
        entries_.push_back({row.uid, row.name});
    }
}

std::optional<QString> OutputPriority::target(const std::vector<OutputDevice>& before,
                                              const std::vector<OutputDevice>& after) const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    // Unlisted devices rank after every listed one.
    constexpr std::size_t unlisted = std::numeric_limits<std::size_t>::max();
    const auto position = [&](const QString& uid) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& entry) { return entry.uid == uid; });
        return found == entries_.end() ? unlisted
                                       : static_cast<std::size_t>(found - entries_.begin());
    };
    // The listed device of smallest position that passes `accept`; the first on a tie.
    const auto best = [&](auto accept) -> const OutputDevice* {
        const OutputDevice* chosen = nullptr;
        std::size_t chosenPosition = unlisted;
        for (const auto& device : after) {
            const std::size_t at = position(device.uid);
            if (at != unlisted && accept(device) && at < chosenPosition) {
                chosen = &device;
                chosenPosition = at;
            }
        }
        return chosen;
    };

    const OutputDevice* newDefault = firstDefault(after);
    const std::size_t newPosition = newDefault ? position(newDefault->uid) : unlisted;
    const OutputDevice* oldDefault = firstDefault(before);
    const QSet<QString> beforeUIDs = uids(before);
    const QSet<QString> afterUIDs = uids(after);

    if (oldDefault && !afterUIDs.contains(oldDefault->uid)) {
        const OutputDevice* replacement = best([](const OutputDevice&) { return true; });
        if (!replacement || (newDefault && replacement->uid == newDefault->uid)) {
            return std::nullopt;
        }
        return replacement->uid;
    }

    // The system made a device that just appeared the default, but the one it replaced stands
    // ahead of it in the list: switch back.
    if (newDefault && !before.empty() && !beforeUIDs.contains(newDefault->uid) && oldDefault &&
        position(oldDefault->uid) < newPosition && afterUIDs.contains(oldDefault->uid)) {
        return oldDefault->uid;
    }

    const OutputDevice* attached =
        best([&](const OutputDevice& device) { return !beforeUIDs.contains(device.uid); });
    if (attached && position(attached->uid) < newPosition) {
        return attached->uid;
    }
    return std::nullopt;
}

} // namespace vellomira
