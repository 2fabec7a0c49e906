#include "Host/Linux/QtPasteboard.h"

#include "Host/Linux/PasteboardTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QTimer>
#include <cstdlib>
#include <xcb/xfixes.h>

namespace vellomira {

namespace {

using Formats = std::vector<std::pair<QString, QByteArray>>;

// Serves the bytes it was given, as they are. QMimeData turns a URI list into a URL per line
// when it is set, and back into bytes at every request for it: a fifth of a second of the main
// thread, each time, for a list of a hundred thousand files.
class WrittenMimeData final : public QMimeData {
public:
    explicit WrittenMimeData(std::shared_ptr<const Formats> written)
        : written_(std::move(written)) {}

    QStringList formats() const override {
        QStringList names;
        for (const auto& [format, bytes] : *written_) {
            names.append(format);
        }
        return names;
    }
    bool hasFormat(const QString& format) const override { return find(format) != nullptr; }

protected:
    QVariant retrieveData(const QString& format, QMetaType /*type*/) const override {
        const QByteArray* bytes = find(format);
        return bytes != nullptr ? QVariant(*bytes) : QVariant();
    }

private:
    const QByteArray* find(const QString& format) const {
        for (const auto& [name, bytes] : *written_) {
            if (name == format) {
                return &bytes;
            }
        }
        return nullptr;
    }

    std::shared_ptr<const Formats> written_;
};

constexpr quint32 qtClipboardNotices = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                       XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                       XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

xcb_atom_t qtClipboardAtom(xcb_connection_t* c) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window Qt owns the clipboard with, which its connection asks the display's notices of
// changes of owner for: a child of the root window made by that connection (its identifiers
// lie in the connection's own range), named as Qt names it. None where no such window is.
xcb_window_t qtClipboardWindow(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) {
        return XCB_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> asked;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if ((children[i] & ~setup->resource_id_mask) == setup->resource_id_base) {
            asked.emplace_back(children[i], xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME,
                                                             XCB_ATOM_ANY, 0, 64));
        }
    }
    const QByteArray name = "Qt Selection Owner for ";
    xcb_window_t found = XCB_NONE;
    for (const auto& [window, cookie] : asked) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> title(
            xcb_get_property_reply(c, cookie, nullptr), &std::free);
        if (title && found == XCB_NONE &&
            QByteArray::fromRawData(static_cast<const char*>(xcb_get_property_value(title.get())),
                                    xcb_get_property_value_length(title.get()))
                .startsWith(name)) {
            found = window;
        }
    }
    return found;
}

} // namespace

QtPasteboard::QtPasteboard(X11Selection::TimeLimits limits)
    : clipboard_(QGuiApplication::clipboard()), context_(std::make_unique<QObject>()) {
    if (!clipboard_) {
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        selection_ = X11Selection::open(
            [this](const X11Selection::Owner& owner) { changed(owner); }, limits);
    }
    if (selection_) {
        current_.owner = selection_->initialOwner();
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* qt = x11 != nullptr ? x11->connection() : nullptr;
        const xcb_window_t window = qt != nullptr ? qtClipboardWindow(qt) : XCB_NONE;
        // Handed notices before it stops asking for them: none is missed between. A Qt that
        // names its window otherwise keeps asking, as it did.
        if (window != XCB_NONE) {
            qtConnection_ = qt;
            qtOwner_ = window;
            selection_->forwardNotices(window);
            xcb_xfixes_select_selection_input(qt, window, qtClipboardAtom(qt), 0);
            xcb_flush(qt);
        }
    } else {
        QObject::connect(clipboard_, &QClipboard::dataChanged, context_.get(),
                         [this] { qtReportedChange(); });
    }
}

QtPasteboard::~QtPasteboard() {
    // A task under way reads no more: one that reads a list of a million files item by item
    // would otherwise hold the program's end for as long as it takes.
    ending_ = true;
    // Qt watches the clipboard for itself again before it is no longer handed notices (while its
    // connection lasts: its clipboard goes with it).
    if (qtOwner_ != XCB_NONE && clipboard_) {
        xcb_xfixes_select_selection_input(qtConnection_, qtOwner_, qtClipboardAtom(qtConnection_),
                                          qtClipboardNotices);
        xcb_flush(qtConnection_);
    }
    // The reader's thread ends first: a read under way still uses what follows.
    selection_.reset();
}

QtPasteboard::Current QtPasteboard::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void QtPasteboard::changed(const X11Selection::Owner& owner) {
    const qint64 count = ++changeCount_;
    {
        std::lock_guard lock(mutex_);
        current_ = Current{count, nullptr, owner};
    }
    if (told_) {
        told_();
    }
}

void QtPasteboard::qtReportedChange() {
    if (writing_) {
        return;
    }
    // The desktop may confirm the program's own write later, as a change of owner.
    if (written_ != nullptr && clipboard_->ownsClipboard() && clipboard_->mimeData() == written_) {
        return;
    }
    written_ = nullptr;
    changed({});
}

void QtPasteboard::read(std::function<void()> task, std::function<void()> done) {
    QObject* context = context_.get();
    if (selection_) {
        // `done` reaches the main thread through the context, which is dropped with this
        // object, and with it whatever came back too late; either way it ends there.
        selection_->onReader([task = std::move(task), done = std::move(done), context]() mutable {
            task();
            QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
        });
        return;
    }
    // Qt reads the clipboard on the main thread only.
    QTimer::singleShot(0, context, [task = std::move(task), done = std::move(done)] {
        task();
        done();
    });
}

std::unique_ptr<DesktopCopy> QtPasteboard::copyFromQt() const {
    const QMimeData* mime = clipboard_ ? clipboard_->mimeData() : nullptr;
    return std::make_unique<DesktopCopy>(
        mime != nullptr ? mime->formats() : QStringList(),
        [clipboard = clipboard_](const QString& format, qint64 limit) {
            const QMimeData* current = clipboard ? clipboard->mimeData() : nullptr;
            QByteArray bytes = current != nullptr ? current->data(format) : QByteArray();
            return Read::within(std::move(bytes), limit);
        });
}

std::unique_ptr<DesktopCopy> QtPasteboard::copyFromX11(const X11Selection::Owner& owner) const {
    X11Selection* selection = selection_.get();
    const std::vector<X11Selection::Offer> offers =
        selection->offers(owner).value_or(std::vector<X11Selection::Offer>());
    QStringList formats;
    for (const X11Selection::Offer& offer : offers) {
        formats.append(offer.format);
    }
    return std::make_unique<DesktopCopy>(
        formats,
        [selection, owner, offers](const QString& format, qint64 limit) {
            for (const X11Selection::Offer& offer : offers) {
                if (offer.format == format) {
                    return selection->convert(owner, offer.target, limit);
                }
            }
            return Read::none();
        },
        [this] { return ending_.load(); });
}

DesktopCopy* QtPasteboard::copyFor(qint64 changeCount) const {
    const Current now = current();
    if (changeCount != now.changeCount) {
        return nullptr;
    }
    if (!copy_ || copyChangeCount_ != changeCount) {
        if (now.own) {
            QStringList formats;
            for (const auto& [format, bytes] : *now.own) {
                formats.append(format);
            }
            copy_ = std::make_unique<DesktopCopy>(
                formats, [written = now.own](const QString& format, qint64 limit) {
                    for (const auto& [name, bytes] : *written) {
                        if (name == format) {
                            return Read::within(bytes, limit);
                        }
                    }
                    return Read::none();
                });
        } else {
            copy_ = selection_ ? copyFromX11(now.owner) : copyFromQt();
        }
        copyChangeCount_ = changeCount;
    }
    return copy_.get();
}

QStringList QtPasteboard::types(qint64 changeCount) const {
    DesktopCopy* copy = copyFor(changeCount);
    return copy != nullptr ? copy->types() : QStringList();
}

std::vector<QStringList> QtPasteboard::itemTypes(qint64 changeCount, qint64 limit) const {
    DesktopCopy* copy = copyFor(changeCount);
    return copy != nullptr ? copy->itemTypes(limit) : std::vector<QStringList>();
}

Pasteboard::Read QtPasteboard::data(qint64 changeCount, int item, const QString& type,
                                    qint64 limit) const {
    if (ending_) {
        return Read::failed();
    }
    DesktopCopy* copy = copyFor(changeCount);
    if (copy == nullptr) {
        return Read::none();
    }
    Read result = copy->data(item, type, limit);
    // Replaced while it was read: what came is not that copy's.
    return current().changeCount == changeCount ? result : Read::none();
}

void QtPasteboard::clearContents() {
    // Emptied by owning it with no formats: giving the selection up and taking it back at once
    // makes Qt take the display's late notice of the first step for the loss of the second.
    own(new QMimeData, std::make_shared<const Formats>());
}

void QtPasteboard::own(QMimeData* mime, std::shared_ptr<const Formats> formats) {
    if (clipboard_) {
        writing_ = true;
        clipboard_->setMimeData(mime);
        writing_ = false;
        written_ = mime;
        if (selection_ && selection_->noteOwnWrite() != qtOwner_ && qtOwner_ != XCB_NONE) {
            // Refused: Qt dated its claim before a change it was not handed yet. Qt holds the
            // copy and serves it once its window owns the clipboard.
            xcb_set_selection_owner(qtConnection_, qtOwner_, qtClipboardAtom(qtConnection_),
                                    selection_->serverTime());
            // Answered once the display has made the claim: only then does it show elsewhere.
            std::free(xcb_get_input_focus_reply(qtConnection_, xcb_get_input_focus(qtConnection_),
                                                nullptr));
            selection_->noteOwnWrite();
        }
    } else {
        delete mime;
    }
    const qint64 count = ++changeCount_;
    std::lock_guard lock(mutex_);
    current_ = Current{count, std::move(formats), {}};
}

namespace {

// The desktop's formats and their bytes, ready to be served.
struct PreparedFormats final : Pasteboard::Prepared {
    std::shared_ptr<const Formats> formats;
};

} // namespace

std::shared_ptr<const Pasteboard::Prepared> QtPasteboard::prepare(std::vector<Item> items) const {
    auto prepared = std::make_shared<PreparedFormats>();
    prepared->formats = std::make_shared<const Formats>(PasteboardTypes::formats(items));
    return prepared;
}

bool QtPasteboard::writePrepared(const std::shared_ptr<const Prepared>& prepared) {
    const auto* made = dynamic_cast<const PreparedFormats*>(prepared.get());
    if (!clipboard_ || made == nullptr) {
        return false;
    }
    own(new WrittenMimeData(made->formats), made->formats);
    return true;
}

} // namespace vellomira
