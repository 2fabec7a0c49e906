#pragma once

#include "Host/Pasteboard.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace vellomira {

class X11Connection;

// The X11 CLIPBOARD selection as another program's copy is read from it, over a connection of
// its own, as the requestor of the ICCCM selection protocol: the owner is asked to convert the
// selection to a target and leaves the data in a property of a window of ours, whole or, for
// large data, in pieces (INCR). Every read has a byte limit, learnt from the size before the data
// is taken where the owner tells it and else from the running total, and time limits, so that
// neither a huge copy nor a stuck owner costs more than the limits. Changes of owner are watched
// through XFIXES. Main thread only: reads wait for the owner, within the time limits.
class X11Selection {
public:
    struct TimeLimits {
        // How long the owner may take to answer one request, or to send the next piece of an
        // incremental transfer.
        int answerMs = 1000;
        // How long all the reads of one copy may take together.
        int copyMs = 5000;
    };
    // A format the owner offers, named as the rest of the program names formats, and the target
    // that asks for it.
    struct Offer {
        QString format;
        QByteArray target;
    };

    // Nothing without an X11 display or its XFIXES extension. `changed` is called on the main
    // thread whenever another program takes the clipboard, or the one that held it gives it up.
    static std::unique_ptr<X11Selection> open(std::function<void()> changed, TimeLimits limits);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // The program has just taken the clipboard itself (through Qt): its owner window's changes
    // are the program's own and are not reported.
    void noteOwnWrite();
    bool isOwnedByProgram();

    // The deadline of the reads of one copy, from now.
    QDeadlineTimer copyDeadline() const;
    // What the current owner offers; nothing when it does not answer in time.
    std::optional<std::vector<Offer>> offers(const QDeadlineTimer& copyDeadline);
    // The data of one target, at most `limit` bytes of it; none also when the owner changed
    // meanwhile.
    Pasteboard::Read convert(const QByteArray& target, qint64 limit,
                             const QDeadlineTimer& copyDeadline);

    // Hands on what the display has sent since the last read (changes of owner).
    void dispatchPending();

    // The bytes of selection data taken from the display so far, kept or not.
    qint64 receivedBytes() const { return received_; }

private:
    struct FreeDeleter {
        void operator()(void* pointer) const;
    };
    using Event = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;
    using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

    X11Selection(std::shared_ptr<X11Connection> connection, quint8 xfixesEvent,
                 std::function<void()> changed, TimeLimits limits);

    xcb_window_t makeWindow(quint32 eventMask);
    xcb_window_t currentOwner();
    // Whether an event tells that another program changed the clipboard; reports it if so.
    bool reportOwnerChange(const xcb_generic_event_t& event);
    // The next event of `type` that `wanted` accepts, handling the others; nothing once the
    // owner is slower than the time limits, another program took the clipboard, or the display
    // is gone.
    Event waitFor(quint8 type, const std::function<bool(const xcb_generic_event_t&)>& wanted,
                  const QDeadlineTimer& copyDeadline);
    PropertyReply property(bool remove, quint32 words);
    Pasteboard::Read receiveIncrementally(const xcb_get_property_reply_t& head, qint64 limit,
                                          const QDeadlineTimer& copyDeadline);
    void retireRequestor();
    Pasteboard::Read giveUp();

    std::shared_ptr<X11Connection> x_;
    xcb_connection_t* c_;
    const quint8 xfixesEvent_;
    std::function<void()> changed_;
    const TimeLimits limits_;
    xcb_atom_t clipboard_;
    xcb_atom_t incr_;
    xcb_atom_t property_;
    // Receives the owner-change notices; lives as long as the object.
    xcb_window_t watcher_;
    // Receives the data; replaced once a transfer is abandoned, so that an owner that answers
    // late, or waits to send the rest, never writes into the next transfer.
    xcb_window_t requestor_;
    std::deque<xcb_window_t> retired_;
    xcb_window_t ownOwner_ = XCB_NONE;
    int listener_ = 0;
    bool replaced_ = false;
    qint64 received_ = 0;
    std::map<xcb_atom_t, QByteArray> atomNames_;
};

} // namespace vellomira
