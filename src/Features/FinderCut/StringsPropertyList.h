#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace vellomira {

// Reads a localized strings resource: a property list whose root is a dictionary from string
// to string. Accepts the forms such resources are shipped in: binary and XML property lists
// (read with libplist), and the old text form of strings files ("key" = "value"; with
// comments, in UTF-8 or UTF-16 with a byte-order mark), braced or not.
namespace StringsPropertyList {

// The entries of `keys` that the dictionary holds, or nothing when the bytes are not a
// property list, or are one whose root is not a dictionary of strings (a nested value, a
// number or an array anywhere in it).
std::optional<std::map<QString, QString>> parse(const QByteArray& bytes, const QStringList& keys);

} // namespace StringsPropertyList

} // namespace vellomira
