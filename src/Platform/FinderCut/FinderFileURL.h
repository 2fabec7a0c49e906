#pragma once

#include "Host/AccessibilityValue.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace vellomira {

// File URLs as the file-manager utilities compare them. Every URL read from the file manager
// or the pasteboard goes one way: a file URL, then its file-path form, then that form with
// its "." and ".." segments resolved, so that two spellings of one file compare equal.
namespace FinderFileURL {

// Nothing for a URL that is not a file URL or has no file-path form.
std::optional<QUrl> normalized(const QUrl& url);

// The normalized form of an accessibility value that is a URL, or text that parses as one.
std::optional<QUrl> fromValue(const AccessibilityValue& value);

// The normalized form of pasteboard text.
std::optional<QUrl> fromText(const QString& text);

// The name of the file or folder (a folder's URL ends with a slash).
QString lastPathComponent(const QUrl& url);

// The text that orders and identifies a URL.
QString absoluteString(const QUrl& url);

} // namespace FinderFileURL

} // namespace vellomira
