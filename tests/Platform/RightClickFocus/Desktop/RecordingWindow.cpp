#include "Platform/RightClickFocus/Desktop/RecordingWindow.h"

#include "Platform/RightClickFocus/Desktop/DesktopHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace vellomira::test {

int RecordingWindow::run(int argc, char** argv) {
    if (argc < 7) {
        return 2;
    }
    const QByteArray kind(argv[6]);
    const auto number = [&](int index) { return static_cast<qint16>(std::atoi(argv[index])); };
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const bool namesProcess = argc < 8 || qstrcmp(argv[7], "nopid") != 0;
    const quint32 values[] = {screen->white_pixel, kind == "popup" ? 1u : 0u,
                              XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                  XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_FOCUS_CHANGE |
                                  XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                                  XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, number(2), number(3),
                      static_cast<quint16>(number(4)), static_cast<quint16>(number(5)), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    if (namesProcess) {
        const quint32 pid = static_cast<quint32>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    const xcb_atom_t windowType = intern(c, kind == "dialog"  ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                            : kind == "popup" ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                                              : "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &windowType);
    const char windowClass[] = "grabacion\0Grabacion";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof windowClass, windowClass);
    // The place is the user's own choice (USPosition, USSize), which window managers keep.
    std::array<quint32, 18> hints{};
    hints[0] = 1 | 2;
    hints[1] = static_cast<quint32>(number(2));
    hints[2] = static_cast<quint32>(number(3));
    hints[3] = static_cast<quint32>(number(4));
    hints[4] = static_cast<quint32>(number(5));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(), hints.data());
    xcb_map_window(c, window);
    xcb_flush(c);

    const xcb_atom_t activeAtom = intern(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t pasted = intern(c, "RECORDING_PASTE");
    // The evdev key code of V.
    constexpr quint8 keyV = 55;
    const auto isActive = [&] {
        return cardinal(c, screen->root, activeAtom, XCB_ATOM_WINDOW) == window;
    };
    bool announced = false;
    std::array<pollfd, 2> watched{{{xcb_get_file_descriptor(c), POLLIN, 0}, {0, POLLIN, 0}}};
    while (xcb_connection_has_error(c) == 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const double readAt = monotonicNow();
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && !announced) {
                announced = true;
                std::printf("ready %u\n", window);
            } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
                const auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
                std::printf("%s %u %d %d %d %.9f\n", type == XCB_BUTTON_PRESS ? "press" : "release",
                            button->detail, button->root_x, button->root_y, isActive() ? 1 : 0,
                            readAt);
            } else if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                std::printf("key %u %d 0 %d %.9f\n", key->detail, key->state, isActive() ? 1 : 0,
                            readAt);
                if (key->detail == keyV && (key->state & XCB_MOD_MASK_CONTROL) != 0) {
                    xcb_convert_selection(c, window, clipboard, utf8, pasted, key->time);
                    xcb_flush(c);
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notice = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notice->property != XCB_ATOM_NONE) {
                    xcb_get_property_reply_t* text = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, window, pasted, XCB_ATOM_ANY, 0, 1 << 16),
                        nullptr);
                    if (text != nullptr) {
                        const QByteArray bytes(
                            static_cast<const char*>(xcb_get_property_value(text)),
                            xcb_get_property_value_length(text));
                        std::printf("pasted %s\n", bytes.toHex().constData());
                    }
                    std::free(text);
                }
            } else if (type == XCB_MOTION_NOTIFY) {
                const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
                std::printf("motion 0 %d %d %d %.9f\n", motion->root_x, motion->root_y,
                            isActive() ? 1 : 0, readAt);
            } else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
                const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
                // A keyboard grab (another program's hot key) moves no focus for good.
                if (focus->detail != XCB_NOTIFY_DETAIL_POINTER &&
                    focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB) {
                    std::printf("%s 0 0 0 0 %.9f\n",
                                type == XCB_FOCUS_IN ? "focus-in" : "focus-out", readAt);
                }
            }
            std::fflush(stdout);
            std::free(event);
        }
        ::poll(watched.data(), watched.size(), -1);
        // The test closes the window by closing its input.
        if ((watched[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[64];
            if (::read(0, buffer, sizeof buffer) <= 0) {
                break;
            }
        }
    }
    xcb_disconnect(c);
    return 0;
}

RecordingWindow::RecordingWindow(int x, int y, int width, int height, Kind kind,
                                 bool namesProcess) {
    const QString kindName = kind == Kind::dialog  ? QStringLiteral("dialog")
                             : kind == Kind::popup ? QStringLiteral("popup")
                                                   : QStringLiteral("normal");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--recording-window"), QString::number(x), QString::number(y),
                    QString::number(width), QString::number(height), kindName,
                    namesProcess ? QStringLiteral("pid") : QStringLiteral("nopid")});
    QDeadlineTimer deadline(120000);
    while (window_ == 0 && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(50);
        read();
    }
    if (window_ == 0) {
        std::fprintf(stderr, "recording window not ready: state %d, output '%s'\n",
                     int(process_.state()), pending_.constData());
        return;
    }
    // Once reparented and placed, the client area's root position.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // The window manager places it when it gets to it, which a busy machine delays.
    QDeadlineTimer placed(120000);
    while (!placed.hasExpired()) {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, window_,
                                      xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0),
            nullptr);
        if (reply != nullptr) {
            x_ = reply->dst_x;
            y_ = reply->dst_y;
        }
        std::free(reply);
        if (x_ != 0 || y_ != 0) {
            break;
        }
        ::usleep(20000);
    }
    xcb_disconnect(c);
}

RecordingWindow::~RecordingWindow() {
    close();
}

void RecordingWindow::close() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

void RecordingWindow::read() {
    pending_ += process_.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QList<QByteArray> fields = pending_.left(end).split(' ');
        pending_.remove(0, end + 1);
        if (fields.size() == 2 && fields[0] == "ready") {
            window_ = fields[1].toUInt();
        } else if (fields.size() == 6) {
            Record record;
            record.kind = QString::fromLatin1(fields[0]);
            record.button = fields[1].toInt();
            record.x = fields[2].toInt();
            record.y = fields[3].toInt();
            record.active = fields[4] == "1";
            record.readAt = fields[5].toDouble();
            records_.append(record);
        }
    }
}

QList<RecordingWindow::Record> RecordingWindow::records() {
    read();
    return records_;
}

QList<RecordingWindow::Record> RecordingWindow::records(const QString& kind) {
    QList<Record> matching;
    for (const Record& record : records()) {
        if (record.kind == kind) {
            matching.append(record);
        }
    }
    return matching;
}

void RecordingWindow::clear() {
    read();
    records_.clear();
}

} // namespace vellomira::test
