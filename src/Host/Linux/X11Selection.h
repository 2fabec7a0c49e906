#pragma once

#include "Host/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

class QObject;

namespace vellomira {

class X11Connection;

// The X11 CLIPBOARD selection as another program's copy is read from it, as the requestor of
// the ICCCM selection protocol: the owner is asked to convert the selection to a target and
// leaves the data in a property of a window of ours, whole or, for large data, in pieces (INCR).
// Every read has a byte limit, learnt from the size before the data is taken where the owner
// tells it and else from the running total, and a limit on how long the owner may stay silent:
// a read lasts as long as the owner keeps sending, however long a large copy takes on a busy
// machine, and a stuck owner costs one wait of that limit.
//
// Changes of owner are watched through XFIXES on the reader's thread, which tells the main
// thread of the first change after a quiet time at once and of those that follow it in one
// notice a quarter of a second later: an owner that takes the clipboard a thousand times a
// second wakes neither thread as often. The reads wait for the owner, so they are made on that
// thread too, over a connection of its own, in tasks given to onReader(); a read made for one
// owner gives up as soon as the display tells that another has taken the clipboard. The rest is
// for the main thread.
class X11Selection {
public:
    struct TimeLimits {
        // How long the owner may take to answer one request, or to send the next piece of an
        // incremental transfer.
        int answerMs = 1000;
    };
    // A format the owner offers, named as the rest of the program names formats, and the target
    // that asks for it.
    struct Offer {
        QString format;
        QByteArray target;
    };
    // Who took the clipboard, and when, as the display told it: one copy. `since` is 0 for the
    // copy found when the object was made, whose taking was never told.
    struct Owner {
        xcb_window_t window = XCB_NONE;
        xcb_timestamp_t since = 0;
        xcb_timestamp_t toldAt = 0;

        friend bool operator==(const Owner&, const Owner&) = default;
    };

    // Nothing without an X11 display or its XFIXES extension. `changed` is called on the main
    // thread with the newest copy whenever another program takes the clipboard, or the one that
    // held it gives it up (once for a run of such changes told together).
    static std::unique_ptr<X11Selection> open(std::function<void(const Owner&)> changed,
                                              TimeLimits limits);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // Main thread.
    //
    // The program has just taken the clipboard itself (through Qt): its owner window's changes
    // are the program's own and are not reported. Gives that window: none, or another
    // program's, where the display refused the claim.
    xcb_window_t noteOwnWrite();
    // The copy on the clipboard when the object was made.
    Owner initialOwner() const { return initial_; }
    // From now on each notice of a change the main thread is told of is also sent to `window`
    // (to the client that made it), as the display sent it; none stops it.
    void forwardNotices(xcb_window_t window) { forwardTo_ = window; }
    // The display's time now, for a request that must not be dated before the last change.
    xcb_timestamp_t serverTime();

    // Runs `task` on the reader thread, after the tasks given before it.
    void onReader(std::function<void()> task);

    // The reader thread.
    //
    // What `owner`'s copy offers; nothing when the owner does not answer in time, or another
    // copy has replaced it.
    std::optional<std::vector<Offer>> offers(const Owner& owner);
    // The data of one target of `owner`'s copy, at most `limit` bytes of it; none also when
    // another copy has replaced it.
    Pasteboard::Read convert(const Owner& owner, const QByteArray& target, qint64 limit);

    // The bytes of selection data taken from the display so far, kept or not. Any thread.
    qint64 receivedBytes() const { return received_; }

private:
    struct FreeDeleter {
        void operator()(void* pointer) const;
    };
    using Event = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;
    using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

    X11Selection(std::shared_ptr<X11Connection> watching, std::shared_ptr<X11Connection> reading,
                 quint8 xfixesEvent, int wakeFd, std::function<void(const Owner&)> changed,
                 TimeLimits limits);

    // Main thread.
    xcb_window_t currentOwner();
    // Reports a change the reader was told of, unless it is the program's own.
    void reportOwnerChange(const Owner& owner);

    // The reader thread.
    void run();
    xcb_window_t makeWindow(quint32 eventMask);
    // Notes a change of owner the reader's connection was told of; true for one.
    bool noteOwner(const xcb_generic_event_t& event);
    // Tells the main thread (and the window notices are forwarded to) of the newest change of
    // owner not told yet; true when there was one.
    bool tellNewest();
    // Whether `owner`'s copy is still the one on the clipboard, as far as the display has told.
    bool isCurrent(const Owner& owner);
    // The next event of `type` that `wanted` accepts, handling the others; nothing once the
    // owner has been silent for longer than the time limit, another program took the clipboard,
    // the display is gone, or the object is going.
    Event waitFor(quint8 type, const std::function<bool(const xcb_generic_event_t&)>& wanted);
    PropertyReply property(bool remove, quint32 words);
    Pasteboard::Read receiveIncrementally(const xcb_get_property_reply_t& head, qint64 limit);
    void retireRequestor();
    Pasteboard::Read giveUp();

    // The main thread's.
    std::shared_ptr<X11Connection> x_;
    const quint8 xfixesEvent_;
    std::function<void(const Owner&)> changed_;
    const TimeLimits limits_;
    xcb_atom_t clipboard_;
    xcb_atom_t incr_;
    xcb_atom_t property_;
    // Told of its own property changes, which date serverTime().
    xcb_window_t watcher_;
    xcb_window_t ownOwner_ = XCB_NONE;
    Owner initial_;
    // Where the reader's notices reach the main thread; dropped with what they still carry.
    std::unique_ptr<QObject> context_;

    // The reader thread's.
    std::shared_ptr<X11Connection> reader_;
    xcb_connection_t* c_;
    // Told of changes of owner on the reader's own connection.
    xcb_window_t readerWatcher_;
    // Receives the data; replaced once a transfer is abandoned, so that an owner that answers
    // late, or waits to send the rest, never writes into the next transfer.
    xcb_window_t requestor_;
    std::deque<xcb_window_t> retired_;
    // The last change of owner the reader was told of, and its notice; none before the first.
    std::optional<Owner> latest_;
    xcb_xfixes_selection_notify_event_t latestNotice_{};
    // The notices of changes of owner the reader was told of, and how many of them the main
    // thread was told of.
    quint64 notices_ = 0;
    quint64 toldNotices_ = 0;
    std::atomic<xcb_window_t> forwardTo_ = XCB_NONE;
    bool replaced_ = false;
    std::map<xcb_atom_t, QByteArray> atomNames_;
    std::atomic<qint64> received_ = 0;

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    // Written to wake the reader: a task came, or the object is going.
    const int wakeFd_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace vellomira
