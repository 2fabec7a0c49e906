#include "Support/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vellomira::json {

bool parse(rapidjson::Document& document, const QByteArray& bytes) {
    document.Parse<parseFlags>(bytes.constData(), static_cast<size_t>(bytes.size()));
    return !document.HasParseError();
}

void writeDouble(Writer& writer, double value) {
    if (!std::isfinite(value)) {
        throw std::domain_error("JSON cannot hold a non-finite number");
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    writer.RawValue(buffer, static_cast<size_t>(result.ptr - buffer), rapidjson::kNumberType);
}

void writeString(Writer& writer, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void writeKey(Writer& writer, const char* key) {
    writer.Key(key, static_cast<rapidjson::SizeType>(std::strlen(key)));
}

QString toQString(const rapidjson::Value& value) {
    return QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
}

QByteArray toByteArray(const rapidjson::StringBuffer& buffer) {
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

} // namespace vellomira::json
