#include "Support/Fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vellomira::test {

QString fixturePath(const QString& relativePath) {
    return QStringLiteral(VELLOMIRA_FIXTURES "/") + relativePath;
}

QByteArray readFixture(const QString& relativePath) {
    QFile file(fixturePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace vellomira::test
