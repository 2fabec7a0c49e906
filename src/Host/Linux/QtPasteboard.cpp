#include "Host/Linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vellomira {

QtPasteboard::QtPasteboard()
    : clipboard_(QGuiApplication::clipboard()), context_(std::make_unique<QObject>()) {
    if (clipboard_) {
        QObject::connect(clipboard_, &QClipboard::dataChanged, context_.get(),
                         [this] { contentsChanged(); });
    }
}

QtPasteboard::~QtPasteboard() = default;

void QtPasteboard::contentsChanged() {
    if (writing_) {
        return;
    }
    // The desktop may confirm the program's own write later, as a change of owner.
    if (written_ != nullptr && clipboard_->ownsClipboard() && clipboard_->mimeData() == written_) {
        return;
    }
    written_ = nullptr;
    layout_.reset();
    ++changeCount_;
}

PasteboardTypes::Reader QtPasteboard::reader() const {
    return [this](const QString& format) {
        const QMimeData* mime = clipboard_ ? clipboard_->mimeData() : nullptr;
        return mime != nullptr ? mime->data(format) : QByteArray();
    };
}

const std::vector<PasteboardTypes::ItemLayout>& QtPasteboard::currentLayout() const {
    if (!layout_) {
        const QMimeData* mime = clipboard_ ? clipboard_->mimeData() : nullptr;
        layout_ = mime != nullptr ? PasteboardTypes::layout(mime->formats(), reader())
                                  : std::vector<PasteboardTypes::ItemLayout>();
    }
    return *layout_;
}

std::vector<QStringList> QtPasteboard::itemTypes() const {
    std::vector<QStringList> types;
    for (const PasteboardTypes::ItemLayout& item : currentLayout()) {
        QStringList itemTypes;
        for (const PasteboardTypes::Entry& entry : item) {
            itemTypes.append(entry.type);
        }
        types.push_back(itemTypes);
    }
    return types;
}

std::optional<QByteArray> QtPasteboard::data(qint64 changeCount, int item,
                                             const QString& type) const {
    const auto& items = currentLayout();
    if (changeCount != changeCount_ || item < 0 || item >= static_cast<int>(items.size())) {
        return std::nullopt;
    }
    for (const PasteboardTypes::Entry& entry : items[static_cast<size_t>(item)]) {
        if (entry.type == type) {
            return PasteboardTypes::data(entry, reader());
        }
    }
    return std::nullopt;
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
    } else {
        delete mime;
    }
    layout_.reset();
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
