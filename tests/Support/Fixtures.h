#pragma once

#include <QByteArray>
#include <QString>

namespace vellomira::test {

// Absolute path of a file under tests/fixtures.
QString fixturePath(const QString& relativePath);

// Bytes of a file under tests/fixtures; the test fails when it cannot be read.
QByteArray readFixture(const QString& relativePath);

} // namespace vellomira::test
