#include "Host/Linux/X11Selection.h"

#include "Host/Linux/PasteboardTypes.h"
#include "Host/Linux/X11Connection.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vellomira {

namespace {

// A list of targets is a few dozen atoms; anything longer is not one.
constexpr qint64 targetsLimit = 64 * 1024;
// Windows left to owners that may still write into them; beyond these the oldest is destroyed.
constexpr size_t retiredWindowsKept = 8;

quint8 eventType(const xcb_generic_event_t& event) {
    return event.response_type & 0x7f;
}

constexpr quint32 ownerChanges = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                 XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                 XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

// XFIXES answers nothing else until the client has told the version it speaks.
bool speaksXfixes(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    xcb_xfixes_query_version_reply_t* version =
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr);
    std::free(version);
    return version != nullptr;
}

xcb_window_t makeWindowOn(X11Connection& connection, quint32 eventMask) {
    xcb_connection_t* c = connection.connection();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &eventMask);
    xcb_flush(c);
    return window;
}

} // namespace

void X11Selection::FreeDeleter::operator()(void* pointer) const {
    std::free(pointer);
}

std::unique_ptr<X11Selection> X11Selection::open(std::function<void(const Owner&)> changed,
                                                 TimeLimits limits) {
    // The main thread's connection only asks: it reads the one event it waits for itself.
    std::shared_ptr<X11Connection> watching = X11Connection::open(X11Connection::Events::ownThread);
    std::shared_ptr<X11Connection> reading = X11Connection::open(X11Connection::Events::ownThread);
    if (!watching || !reading || !speaksXfixes(watching->connection()) ||
        !speaksXfixes(reading->connection())) {
        return nullptr;
    }
    const quint8 xfixesEvent =
        xcb_get_extension_data(watching->connection(), &xcb_xfixes_id)->first_event;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        return nullptr;
    }
    return std::unique_ptr<X11Selection>(new X11Selection(
        std::move(watching), std::move(reading), xfixesEvent, wakeFd, std::move(changed), limits));
}

X11Selection::X11Selection(std::shared_ptr<X11Connection> watching,
                           std::shared_ptr<X11Connection> reading, quint8 xfixesEvent, int wakeFd,
                           std::function<void(const Owner&)> changed, TimeLimits limits)
    : x_(std::move(watching)), xfixesEvent_(xfixesEvent), changed_(std::move(changed)),
      limits_(limits), clipboard_(x_->atom("CLIPBOARD")), incr_(x_->atom("INCR")),
      property_(x_->atom("VELLOMIRA_SELECTION")),
      watcher_(makeWindowOn(*x_, XCB_EVENT_MASK_PROPERTY_CHANGE)),
      context_(std::make_unique<QObject>()), reader_(std::move(reading)), c_(reader_->connection()),
      readerWatcher_(makeWindowOn(*reader_, 0)),
      requestor_(makeWindowOn(*reader_, XCB_EVENT_MASK_PROPERTY_CHANGE)), wakeFd_(wakeFd) {
    // Told before the owner is asked: a change after the answer is told too.
    xcb_xfixes_select_selection_input(c_, readerWatcher_, clipboard_, ownerChanges);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    initial_.window = currentOwner();
    thread_ = std::thread([this] { run(); });
}

X11Selection::~X11Selection() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(wakeFd_);
}

// The main thread ------------------------------------------------------------------------------

xcb_window_t X11Selection::currentOwner() {
    xcb_connection_t* c = x_->connection();
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

xcb_window_t X11Selection::noteOwnWrite() {
    ownOwner_ = currentOwner();
    return ownOwner_;
}

xcb_timestamp_t X11Selection::serverTime() {
    // A change of a property is dated by the display: appending nothing changes nothing else.
    xcb_connection_t* c = x_->connection();
    xcb_change_property(c, XCB_PROP_MODE_APPEND, watcher_, property_, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    while (Event event{xcb_wait_for_event(c)}) {
        if (eventType(*event) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t&>(*event).window == watcher_) {
            return reinterpret_cast<const xcb_property_notify_event_t&>(*event).time;
        }
    }
    return XCB_CURRENT_TIME;
}

void X11Selection::reportOwnerChange(const Owner& owner) {
    // The program's own write, or another program's that the program's own write has since
    // replaced (that write was counted when it was made).
    if (ownOwner_ != XCB_NONE && (owner.window == ownOwner_ || currentOwner() == ownOwner_)) {
        return;
    }
    changed_(owner);
}

void X11Selection::onReader(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

// The reader thread ----------------------------------------------------------------------------

void X11Selection::run() {
    // After a notice is told, the display's next ones are taken in a batch a while later, or as
    // a task comes: an owner that takes the clipboard a thousand times a second would otherwise
    // wake this thread and the main thread as often, only to note who owns it. A task reads
    // them all before it starts.
    constexpr int batchMs = 250;
    bool batching = false;
    while (!stopping_) {
        pollfd watched[2] = {{wakeFd_, POLLIN, 0}, {xcb_get_file_descriptor(c_), POLLIN, 0}};
        const int polled = ::poll(watched, batching ? 1 : 2, batching ? batchMs : -1);
        if (polled < 0 && errno != EINTR) {
            return;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
        // Changes of owner keep coming while nothing is read; anything else is what an
        // abandoned transfer's owner still sends.
        while (Event event{xcb_poll_for_event(c_)}) {
            noteOwner(*event);
        }
        if (xcb_connection_has_error(c_) != 0) {
            return;
        }
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty() || stopping_) {
                    break;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        // Also what the tasks were told of while they read.
        batching = tellNewest();
    }
}

bool X11Selection::tellNewest() {
    // Counted, not compared: an owner may take the clipboard twice within one millisecond of
    // the display's time, and the two notices then read alike.
    if (!latest_ || toldNotices_ == notices_) {
        return false;
    }
    toldNotices_ = notices_;
    if (const xcb_window_t to = forwardTo_; to != XCB_NONE) {
        xcb_xfixes_selection_notify_event_t notice = latestNotice_;
        notice.response_type &= 0x7f;
        notice.window = to;
        // No event mask: the event goes to the client that made the window.
        xcb_send_event(c_, 0, to, 0, reinterpret_cast<const char*>(&notice));
        xcb_flush(c_);
    }
    QMetaObject::invokeMethod(
        context_.get(), [this, owner = *latest_] { reportOwnerChange(owner); },
        Qt::QueuedConnection);
    return true;
}

xcb_window_t X11Selection::makeWindow(quint32 eventMask) {
    return makeWindowOn(*reader_, eventMask);
}

bool X11Selection::noteOwner(const xcb_generic_event_t& event) {
    if (eventType(event) != xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        return false;
    }
    const auto& notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notice.selection != clipboard_) {
        return false;
    }
    latest_ = Owner{notice.owner, notice.selection_timestamp, notice.timestamp};
    latestNotice_ = notice;
    ++notices_;
    return true;
}

bool X11Selection::isCurrent(const Owner& owner) {
    // Every notice the display sent before it answers this is in the queue once it has.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (Event event{xcb_poll_for_queued_event(c_)}) {
        noteOwner(*event);
    }
    // The copy found at the start was never told; any told since replaced it.
    return latest_ ? *latest_ == owner : owner.since == 0 && owner.toldAt == 0;
}

X11Selection::Event
X11Selection::waitFor(quint8 type, const std::function<bool(const xcb_generic_event_t&)>& wanted) {
    // Counted from the request or the last piece: a large copy takes as long as its owner keeps
    // sending.
    const QDeadlineTimer answer(limits_.answerMs);
    for (;;) {
        while (Event event{xcb_poll_for_event(c_)}) {
            if (eventType(*event) == type && wanted(*event)) {
                return event;
            }
            if (noteOwner(*event)) {
                replaced_ = true;
                return nullptr;
            }
        }
        if (xcb_connection_has_error(c_) != 0 || stopping_) {
            return nullptr;
        }
        const qint64 remaining = answer.remainingTime();
        if (remaining <= 0) {
            return nullptr;
        }
        pollfd watched[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(watched, 2, static_cast<int>(remaining)) < 0 && errno != EINTR) {
            return nullptr;
        }
        // A task given meanwhile waits for this one; the reader looks for it after.
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
    }
}

X11Selection::PropertyReply X11Selection::property(bool remove, quint32 words) {
    PropertyReply reply(
        xcb_get_property_reply(c_,
                               xcb_get_property(c_, remove ? 1 : 0, requestor_, property_,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                               nullptr));
    if (reply) {
        received_ += xcb_get_property_value_length(reply.get());
    }
    return reply;
}

void X11Selection::retireRequestor() {
    retired_.push_back(requestor_);
    if (retired_.size() > retiredWindowsKept) {
        xcb_destroy_window(c_, retired_.front());
        retired_.pop_front();
    }
    requestor_ = makeWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
}

Pasteboard::Read X11Selection::giveUp() {
    retireRequestor();
    // A copy replaced while it was read has no more data to give; any other silence is the
    // owner's failure.
    return replaced_ ? Pasteboard::Read::none() : Pasteboard::Read::failed();
}

Pasteboard::Read X11Selection::convert(const Owner& owner, const QByteArray& target, qint64 limit) {
    replaced_ = false;
    if (!isCurrent(owner)) {
        return Pasteboard::Read::none();
    }
    const xcb_atom_t targetAtom = reader_->atom(target.constData());
    if (targetAtom == XCB_ATOM_NONE) {
        return Pasteboard::Read::none();
    }
    xcb_convert_selection(c_, requestor_, clipboard_, targetAtom, property_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    const xcb_window_t requestor = requestor_;
    const Event notified = waitFor(XCB_SELECTION_NOTIFY, [&](const xcb_generic_event_t& event) {
        const auto& notice = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        return notice.requestor == requestor && notice.selection == clipboard_ &&
               notice.target == targetAtom;
    });
    if (!notified) {
        return giveUp();
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t&>(*notified).property ==
        XCB_ATOM_NONE) {
        return Pasteboard::Read::none();
    }
    // The first word: the start of the data, or the size an incremental transfer announces.
    const PropertyReply head = property(false, 1);
    if (!head || head->type == XCB_ATOM_NONE) {
        return Pasteboard::Read::none();
    }
    if (head->type == incr_) {
        return receiveIncrementally(*head, limit);
    }
    const qint64 size = xcb_get_property_value_length(head.get()) + head->bytes_after;
    if (size > limit) {
        xcb_delete_property(c_, requestor_, property_);
        xcb_flush(c_);
        return Pasteboard::Read::tooLarge();
    }
    const PropertyReply whole = property(true, static_cast<quint32>((size + 3) / 4));
    if (!whole) {
        return giveUp();
    }
    return Pasteboard::Read::of(
        QByteArray(static_cast<const char*>(xcb_get_property_value(whole.get())),
                   xcb_get_property_value_length(whole.get())));
}

Pasteboard::Read X11Selection::receiveIncrementally(const xcb_get_property_reply_t& head,
                                                    qint64 limit) {
    // A lower bound of the size, by the convention: owners give the whole size, or 0.
    quint32 announced = 0;
    if (xcb_get_property_value_length(&head) >= 4) {
        std::memcpy(&announced, xcb_get_property_value(&head), 4);
    }
    // An abandoned transfer is left where it stands: the owner waits for a deletion that never
    // comes, on a window that is no longer read.
    if (announced > limit) {
        retireRequestor();
        return Pasteboard::Read::tooLarge();
    }
    // Deleting the announcement asks for the first piece, and each deletion for the next.
    xcb_delete_property(c_, requestor_, property_);
    xcb_flush(c_);
    const xcb_window_t requestor = requestor_;
    QByteArray bytes;
    bytes.reserve(announced);
    for (;;) {
        const Event piece = waitFor(XCB_PROPERTY_NOTIFY, [&](const xcb_generic_event_t& event) {
            const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return notice.window == requestor && notice.atom == property_ &&
                   notice.state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!piece) {
            return giveUp();
        }
        // The piece's size first, so that the one that would pass the limit is never taken.
        const PropertyReply size = property(false, 0);
        if (!size) {
            return giveUp();
        }
        if (size->bytes_after == 0) {
            xcb_delete_property(c_, requestor_, property_);
            xcb_flush(c_);
            return Pasteboard::Read::of(std::move(bytes));
        }
        if (bytes.size() + qint64(size->bytes_after) > limit) {
            retireRequestor();
            return Pasteboard::Read::tooLarge();
        }
        const PropertyReply data = property(true, (size->bytes_after + 3) / 4);
        if (!data) {
            return giveUp();
        }
        // Grown by doubling, as appending would, but never past the limit: what is kept of one
        // read stays within it, also while the size is not known.
        const qint64 needed = bytes.size() + xcb_get_property_value_length(data.get());
        if (needed > bytes.capacity()) {
            bytes.reserve(std::min(std::max(2 * bytes.capacity(), needed), limit));
        }
        bytes.append(static_cast<const char*>(xcb_get_property_value(data.get())),
                     xcb_get_property_value_length(data.get()));
    }
}

std::optional<std::vector<X11Selection::Offer>> X11Selection::offers(const Owner& owner) {
    const Pasteboard::Read list = convert(owner, "TARGETS", targetsLimit);
    if (list.outcome == Pasteboard::Read::Outcome::failed || replaced_) {
        return std::nullopt;
    }
    std::vector<Offer> offers;
    const auto offered = [&](const QString& format) {
        return std::any_of(offers.begin(), offers.end(),
                           [&](const Offer& offer) { return offer.format == format; });
    };
    std::vector<xcb_atom_t> atoms(static_cast<size_t>(list.bytes.size() / 4));
    if (!atoms.empty()) {
        std::memcpy(atoms.data(), list.bytes.constData(), atoms.size() * 4);
    }
    // The names not known yet are asked for all at once: one wait, however many targets.
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (const xcb_atom_t atom : atoms) {
        if (!atomNames_.contains(atom)) {
            atomNames_[atom] = QByteArray();
            asked.emplace_back(atom, xcb_get_atom_name(c_, atom));
        }
    }
    for (const auto& [atom, cookie] : asked) {
        const std::unique_ptr<xcb_get_atom_name_reply_t, FreeDeleter> reply(
            xcb_get_atom_name_reply(c_, cookie, nullptr));
        if (reply) {
            atomNames_[atom] = QByteArray(xcb_get_atom_name_name(reply.get()),
                                          xcb_get_atom_name_name_length(reply.get()));
        }
    }
    for (const xcb_atom_t atom : atoms) {
        const QByteArray& target = atomNames_[atom];
        // X11 programs offer UTF-8 text under this name alone (terminals, GTK, xclip).
        const QString format =
            target == "UTF8_STRING" ? PasteboardTypes::utf8TextFormat : QString::fromLatin1(target);
        if (!target.isEmpty() && !offered(format)) {
            offers.push_back({format, target});
        }
    }
    return offers;
}

} // namespace vellomira
