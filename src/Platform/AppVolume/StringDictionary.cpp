#include "Platform/AppVolume/StringDictionary.h"

#include "Support/Json.h"

namespace vellomira::StringDictionary {

QMap<QString, QString> decode(const std::optional<QString>& text) {
    if (!text) {
        return {};
    }
    rapidjson::Document document;
    if (!json::parse(document, text->toUtf8()) || !document.IsObject()) {
        return {};
    }
    QMap<QString, QString> result;
    // By index: RapidJSON's member iterators compare ambiguously under C++20 with clang.
    for (rapidjson::SizeType i = 0; i < document.MemberCount(); ++i) {
        const auto& member = document.MemberBegin()[i];
        if (!member.value.IsString()) {
            return {};
        }
        result.insert(json::toQString(member.name), json::toQString(member.value));
    }
    return result;
}

std::optional<QString> encode(const QMap<QString, QString>& dictionary) {
    if (dictionary.isEmpty()) {
        return std::nullopt;
    }
    rapidjson::StringBuffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        json::writeString(writer, it.key());
        json::writeString(writer, it.value());
    }
    writer.EndObject();
    return QString::fromUtf8(json::toByteArray(buffer));
}

} // namespace vellomira::StringDictionary
