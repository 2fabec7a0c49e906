#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <memory>
#include <xcb/xcb.h>

namespace vellomira::test {

// Another application's window, in a process of its own: it records the pointer and focus
// events it receives, with the moment it read each one.
class RecordingWindow {
public:
    struct Record {
        // "press", "release", "motion", "focus-in", "focus-out".
        QString kind;
        int button = 0;
        // Root coordinates (pixels from the top left).
        int x = 0;
        int y = 0;
        // The window was _NET_ACTIVE_WINDOW when it read the event.
        bool active = false;
        // CLOCK_MONOTONIC seconds when the event was read.
        double readAt = 0.0;
    };

    enum class Kind {
        // An ordinary document window.
        normal,
        // A dialog (its window type says so).
        dialog,
        // A pop-up the window manager does not manage (override-redirect), as menus are.
        popup,
    };

    // Opens a window at the requested place (root coordinates of its client area) and waits
    // until it shows. `processID()` is its process, which the window names in _NET_WM_PID
    // unless `namesProcess` is false (as Tk and Xt programs leave it).
    RecordingWindow(int x, int y, int width, int height, Kind kind = Kind::normal,
                    bool namesProcess = true);
    ~RecordingWindow();

    bool isReady() const { return window_ != 0; }
    xcb_window_t window() const { return window_; }
    qint64 processID() const { return process_.processId(); }
    // Where its client area lies now, in root coordinates.
    int x() const { return x_; }
    int y() const { return y_; }

    // What it received so far, and of one kind.
    QList<Record> records();
    QList<Record> records(const QString& kind);
    void clear();

    // Closes the window and ends its process.
    void close();

    // The program run with --recording-window and the arguments above ("nopid" after the
    // kind for a window that does not name its process). It also pastes: Ctrl+V asks for the
    // clipboard's text and prints "pasted" and the text in hexadecimal when it comes.
    static int run(int argc, char** argv);

private:
    void read();

    QProcess process_;
    QByteArray pending_;
    QList<Record> records_;
    xcb_window_t window_ = 0;
    int x_ = 0;
    int y_ = 0;
};

} // namespace vellomira::test
