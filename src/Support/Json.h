#pragma once

#include <QByteArray>
#include <QString>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// The one JSON library of the program is RapidJSON: it keeps integers and doubles apart when
// reading and writes compact output in the order we call it. These helpers hold the few rules
// every saved form shares.
namespace vellomira::json {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Every saved form is read with these flags: doubles rounded correctly (so a written date
// reads back as the same value), UTF-8 validated, and nothing but white space after the value.
inline constexpr unsigned parseFlags =
    rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag;

// Parses `bytes` into `document`; false when the text is not one well-formed JSON value.
bool parse(rapidjson::Document& document, const QByteArray& bytes);

// Writes a finite double in its shortest form that reads back as the same double
// ("787000000.25", "5", "1e-07"). JSON has no form for infinities or NaN: those throw
// std::domain_error, so a caller never produces a document it cannot read back.
void writeDouble(Writer& writer, double value);

void writeString(Writer& writer, const QString& text);
void writeKey(Writer& writer, const char* key);

// Text of a JSON string value (which must be a string).
QString toQString(const rapidjson::Value& value);

QByteArray toByteArray(const rapidjson::StringBuffer& buffer);

} // namespace vellomira::json
