#include "Host/Desktop/DesktopTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

// Stand-in for another program's window: a window of a process of its own that names in
// _NET_WM_PID the process given ("self" for its own), or none at all as Tk and Xt programs do;
// prints "ready" and the window once it exists and keeps it until its standard input closes.
int runPlainWindow(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (argc >= 3) {
        const quint32 pid = qstrcmp(argv[2], "self") == 0 ? static_cast<quint32>(::getpid())
                                                          : QByteArray(argv[2]).toUInt();
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(atom);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("ready %u\n", window);
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(c);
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
    if (argc >= 2 && qstrcmp(argv[1], "--plain-window") == 0) {
        return runPlainWindow(argc, argv);
    }
    // CTest sets the offscreen platform for every test; these need the display's own.
    qputenv("QT_QPA_PLATFORM", vellomira::test::hasDisplay() ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
