#pragma once

#include <QByteArray>

namespace vellomira::test {

// A JSON text of a million opening brackets, as a damaged or hostile file may hold: a reader
// that recurses once per level runs out of stack long before its end. Tests hand it to a
// reader in a process of their own (EXPECT_EXIT), so that a crash fails the one test.
inline QByteArray deeplyNestedJson() {
    return QByteArray(1'000'000, '[');
}

} // namespace vellomira::test
