#pragma once

#include <QList>
#include <QUrl>
#include <cstdint>

namespace vellomira {

// Decides whether the pasteboard holds exactly the files that the file manager was asked to
// copy, written there by exactly one write.
namespace FinderClipboardProof {

// `before` and `after` are the pasteboard's change counts around the copy; `actual` the file
// URLs it holds now. Order does not matter; each file of `expected` must be named once.
bool matches(const QList<QUrl>& expected, const QList<QUrl>& actual, std::int64_t before,
             std::int64_t after);

} // namespace FinderClipboardProof

} // namespace vellomira
