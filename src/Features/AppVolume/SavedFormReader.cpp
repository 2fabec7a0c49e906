#include "Features/AppVolume/SavedFormReader.h"

namespace vellomira::SavedFormReader {

const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    const auto found = object.FindMember(key);
    if (found == object.MemberEnd() || found->value.IsNull()) {
        return nullptr;
    }
    return &found->value;
}

std::optional<std::int64_t> integer(const rapidjson::Value& value) {
    if (!value.IsInt64()) {
        return std::nullopt;
    }
    return value.GetInt64();
}

std::optional<QString> text(const rapidjson::Value& value) {
    if (!value.IsString()) {
        return std::nullopt;
    }
    return json::toQString(value);
}

std::optional<QStringList> texts(const rapidjson::Value& value) {
    if (!value.IsArray()) {
        return std::nullopt;
    }
    QStringList result;
    result.reserve(static_cast<qsizetype>(value.Size()));
    for (const auto& element : value.GetArray()) {
        auto one = text(element);
        if (!one) {
            return std::nullopt;
        }
        result.append(std::move(*one));
    }
    return result;
}

std::optional<QList<std::int64_t>> integers(const rapidjson::Value& value) {
    if (!value.IsArray()) {
        return std::nullopt;
    }
    QList<std::int64_t> result;
    result.reserve(static_cast<qsizetype>(value.Size()));
    for (const auto& element : value.GetArray()) {
        const auto one = integer(element);
        if (!one) {
            return std::nullopt;
        }
        result.append(*one);
    }
    return result;
}

bool forEachObject(const QString& text, const std::function<bool(const rapidjson::Value&)>& read) {
    rapidjson::Document document;
    if (!json::parse(document, text.toUtf8()) || !document.IsArray()) {
        return false;
    }
    for (const auto& object : document.GetArray()) {
        if (!object.IsObject() || !read(object)) {
            return false;
        }
    }
    return true;
}

} // namespace vellomira::SavedFormReader
