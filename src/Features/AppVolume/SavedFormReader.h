#pragma once

#include "Support/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace vellomira::SavedFormReader {

// The mixer's saved forms are read strictly: a value of the wrong JSON type makes the whole
// document unreadable. A member that is absent or null counts as absent.
const rapidjson::Value* member(const rapidjson::Value& object, const char* key);

// Each gives none when the value has another JSON type; a number is an integer only when it
// was written without fraction or exponent and fits in 64 bits.
std::optional<std::int64_t> integer(const rapidjson::Value& value);
std::optional<QString> text(const rapidjson::Value& value);
std::optional<QStringList> texts(const rapidjson::Value& value);
std::optional<QList<std::int64_t>> integers(const rapidjson::Value& value);

// Parses `text` as a JSON array of objects and hands each object to `read`, in order; false
// when the text is no such array or `read` refuses an object.
bool forEachObject(const QString& text, const std::function<bool(const rapidjson::Value&)>& read);

} // namespace vellomira::SavedFormReader
