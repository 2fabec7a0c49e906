#pragma once

#include "Host/Desktop/DesktopTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <map>

namespace vellomira::test {

// What another program that pastes now finds on the clipboard: each format and its data. The
// test program stands in for it (its --clipboard-reader).
inline std::map<QString, QByteArray> pastedElsewhere() {
    QProcess reader;
    reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--clipboard-reader")});
    // This program must go on answering the reader's requests while it waits; a Qt program
    // built with sanitizers, on a busy machine, may take a while to start.
    waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 30.0);
    std::map<QString, QByteArray> formats;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0) {
            formats[QString::fromUtf8(line.left(space))] = QByteArray::fromHex(line.mid(space + 1));
        }
    }
    return formats;
}

} // namespace vellomira::test
