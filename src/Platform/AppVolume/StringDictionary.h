#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace vellomira {

// The mixer's small saved dictionaries (ignored applications, hidden devices): one compact
// JSON object of strings.
namespace StringDictionary {

// Anything but such an object (absent text, other JSON, a value that is not a string) reads as
// an empty dictionary.
QMap<QString, QString> decode(const std::optional<QString>& text);
// None for an empty dictionary.
std::optional<QString> encode(const QMap<QString, QString>& dictionary);

} // namespace StringDictionary

} // namespace vellomira
