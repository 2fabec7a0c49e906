#include "Host/Linux/QtPasteboard.h"

#include "Host/Linux/PasteboardTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vellomira {

QtPasteboard::QtPasteboard(X11Selection::TimeLimits limits)
    : clipboard_(QGuiApplication::clipboard()), context_(std::make_unique<QObject>()) {
    if (!clipboard_) {
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        selection_ = X11Selection::open([this] { ++changeCount_; }, limits);
    }
    if (!selection_) {
        QObject::connect(clipboard_, &QClipboard::dataChanged, context_.get(),
                         [this] { qtReportedChange(); });
    }
}

QtPasteboard::~QtPasteboard() = default;

void QtPasteboard::qtReportedChange() {
    if (writing_) {
        return;
    }
    // The desktop may confirm the program's own write later, as a change of owner.
    if (written_ != nullptr && clipboard_->ownsClipboard() && clipboard_->mimeData() == written_) {
        return;
    }
    written_ = nullptr;
    ++changeCount_;
}

std::unique_ptr<DesktopCopy> QtPasteboard::copyFromQt() const {
    const QMimeData* mime = clipboard_ ? clipboard_->mimeData() : nullptr;
    return std::make_unique<DesktopCopy>(
        mime != nullptr ? mime->formats() : QStringList(),
        [clipboard = clipboard_](const QString& format, qint64 limit) {
            const QMimeData* current = clipboard ? clipboard->mimeData() : nullptr;
            QByteArray bytes = current != nullptr ? current->data(format) : QByteArray();
            return bytes.size() > limit ? Read::tooLarge() : Read::of(std::move(bytes));
        });
}

std::unique_ptr<DesktopCopy> QtPasteboard::copyFromX11() const {
    const QDeadlineTimer deadline = selection_->copyDeadline();
    const std::vector<X11Selection::Offer> offers =
        selection_->offers(deadline).value_or(std::vector<X11Selection::Offer>());
    QStringList formats;
    for (const X11Selection::Offer& offer : offers) {
        formats.append(offer.format);
    }
    return std::make_unique<DesktopCopy>(formats, [selection = selection_.get(), offers,
                                                   deadline](const QString& format, qint64 limit) {
        for (const X11Selection::Offer& offer : offers) {
            if (offer.format == format) {
                return selection->convert(offer.target, limit, deadline);
            }
        }
        return Read::none();
    });
}

DesktopCopy& QtPasteboard::currentCopy() const {
    if (selection_) {
        selection_->dispatchPending();
    }
    if (!copy_ || copyChangeCount_ != changeCount_) {
        // The program's own copy is at hand; asking for it over X11 would wait for an answer
        // only this thread can give.
        copy_ = selection_ && !selection_->isOwnedByProgram() ? copyFromX11() : copyFromQt();
        copyChangeCount_ = changeCount_;
    }
    return *copy_;
}

QStringList QtPasteboard::types() const {
    return currentCopy().types();
}

std::vector<QStringList> QtPasteboard::itemTypes(qint64 limit) const {
    return currentCopy().itemTypes(limit);
}

Pasteboard::Read QtPasteboard::data(qint64 changeCount, int item, const QString& type,
                                    qint64 limit) const {
    DesktopCopy& copy = currentCopy();
    if (changeCount != changeCount_) {
        return Read::none();
    }
    Read result = copy.data(item, type, limit);
    // Replaced while it was read: what came is not that copy's.
    return changeCount == changeCount_ ? result : Read::none();
}

void QtPasteboard::clearContents() {
    // Emptied by owning it with no formats: giving the selection up and taking it back at once
    // makes Qt take the display's late notice of the first step for the loss of the second.
    own(new QMimeData);
}

void QtPasteboard::own(QMimeData* mime) {
    if (clipboard_) {
        writing_ = true;
        clipboard_->setMimeData(mime);
        writing_ = false;
        written_ = mime;
        if (selection_) {
            selection_->noteOwnWrite();
        }
    } else {
        delete mime;
    }
    ++changeCount_;
}

bool QtPasteboard::writeItems(const std::vector<Item>& items) {
    if (!clipboard_) {
        return false;
    }
    auto* mime = new QMimeData;
    for (const auto& [format, data] : PasteboardTypes::formats(items)) {
        mime->setData(format, data);
    }
    own(mime);
    return true;
}

} // namespace vellomira
