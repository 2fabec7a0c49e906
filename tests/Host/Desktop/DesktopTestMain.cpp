#include "Host/Desktop/DesktopTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Stand-in for another program: owns the clipboard with the given formats until its standard
// input closes.
int runClipboardOwner(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    auto* mime = new QMimeData;
    for (int i = 2; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        const qsizetype equals = argument.indexOf('=');
        mime->setData(QString::fromUtf8(argument.left(equals)),
                      QByteArray::fromHex(argument.mid(equals + 1)));
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
        }
    });
    // Announced only once the event loop runs and can answer requests for the data.
    QTimer::singleShot(0, &app, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    return app.exec();
}

// Stand-in for another program that pastes: prints every format of the clipboard and its data.
int runClipboardReader(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime != nullptr) {
        for (const QString& format : mime->formats()) {
            std::printf("%s %s\n", format.toUtf8().constData(),
                        mime->data(format).toHex().constData());
        }
    }
    return 0;
}

} // namespace

namespace vellomira::test {

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace vellomira::test

// The desktop hosts need a QGuiApplication on a real X11 display (Xvfb under the test
// command). Without one the cases skip, and the GUI runs on the offscreen platform so that
// the program can still start.
int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--clipboard-owner") == 0) {
        return runClipboardOwner(argc, argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], "--clipboard-reader") == 0) {
        return runClipboardReader(argc, argv);
    }
    // CTest sets the offscreen platform for every test; these need the display's own.
    qputenv("QT_QPA_PLATFORM", vellomira::test::hasDisplay() ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
