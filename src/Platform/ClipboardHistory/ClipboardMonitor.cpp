#include "Platform/ClipboardHistory/ClipboardMonitor.h"

#include "Features/ClipboardHistory/CapturePolicy.h"
#include "Host/Pasteboard.h"
#include "Platform/ClipboardHistory/CaptureSupport.h"

namespace vellomira {

namespace {

// Dynamic identifiers, the source marker, and promises (reading a promise makes the source
// application produce the file or data).
bool isLeftOut(const QString& type) {
    return type.startsWith(QLatin1String("dyn.")) || type == CapturePolicy::sourceType ||
           type.contains(QLatin1String("promise"), Qt::CaseInsensitive);
}

} // namespace

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<Pasteboard> pasteboard, Scheduler& scheduler,
                                   double interval, std::function<Context()> context,
                                   std::function<std::optional<SourceApp>()> frontmostApp,
                                   std::function<void(const CapturedPasteboard&)> onCapture)
    : lastChangeCount(pasteboard->changeCount()), pasteboard_(std::move(pasteboard)),
      scheduler_(scheduler), interval_(interval), context_(std::move(context)),
      frontmostApp_(std::move(frontmostApp)), onCapture_(std::move(onCapture)) {}

void ClipboardMonitor::start() {
    timer_.cancel();
    lastChangeCount = pasteboard_->changeCount();
    timer_ = ScopedTimer(scheduler_, scheduler_.scheduleRepeating(interval_, [this] { poll(); }));
}

void ClipboardMonitor::poll() {
    const qint64 changeCount = pasteboard_->changeCount();
    if (changeCount == lastChangeCount) {
        return;
    }
    lastChangeCount = changeCount;

    const std::vector<QStringList> itemTypes = pasteboard_->itemTypes();
    if (itemTypes.empty()) {
        return;
    }
    const std::optional<SourceApp> source = frontmostApp_();
    const Context context = context_();

    CaptureInput input;
    for (const QStringList& types : itemTypes) {
        for (const QString& type : types) {
            if (!isLeftOut(type)) {
                input.types.insert(type);
            }
        }
    }
    input.sourceBundleID = source ? source->bundleID : std::nullopt;
    input.byteCount = 0;
    input.hasReadableContent = true;
    if (CapturePolicy::decide(input, context.paused, context.ignorePrivate).kind() ==
        CaptureDecision::Kind::skip) {
        return;
    }

    // Where the pasteboard tells sizes before the data is transferred, a copy that is too
    // large to keep whole is cut down to its reduced types before anything is read.
    qint64 announcedBytes = 0;
    for (int i = 0; i < static_cast<int>(itemTypes.size()); ++i) {
        for (const QString& type : itemTypes[static_cast<size_t>(i)]) {
            if (!isLeftOut(type)) {
                announcedBytes += pasteboard_->dataSize(changeCount, i, type).value_or(0);
            }
        }
    }
    const bool reduceBeforeReading = announcedBytes > CapturePolicy::maximumBytes;

    QList<PasteboardItem> items;
    qint64 byteCount = 0;
    for (int i = 0; i < static_cast<int>(itemTypes.size()); ++i) {
        PasteboardItem representations;
        for (const QString& type : itemTypes[static_cast<size_t>(i)]) {
            if (isLeftOut(type) ||
                (reduceBeforeReading && !CaptureSupport::reducedTypes().contains(type))) {
                continue;
            }
            std::optional<QByteArray> data = pasteboard_->data(changeCount, i, type);
            if (data) {
                byteCount += data->size();
                representations.append(PasteboardRepresentation{type, std::move(*data)});
            }
        }
        if (!representations.isEmpty()) {
            items.append(std::move(representations));
        }
    }
    // Another copy replaced this one while it was read: what was read is only part of what
    // the user copied, and the new copy is dealt with at the next poll.
    if (pasteboard_->changeCount() != changeCount) {
        return;
    }

    input.byteCount = reduceBeforeReading ? std::max(byteCount, announcedBytes) : byteCount;
    input.hasReadableContent = CaptureSupport::isReadable(items);
    const CaptureDecision decision =
        CapturePolicy::decide(input, context.paused, context.ignorePrivate);
    if (decision.kind() == CaptureDecision::Kind::skip) {
        return;
    }
    if (decision.reduced()) {
        QList<PasteboardItem> reduced;
        for (const PasteboardItem& item : std::as_const(items)) {
            PasteboardItem kept;
            for (const PasteboardRepresentation& representation : item) {
                if (CaptureSupport::reducedTypes().contains(representation.type)) {
                    kept.append(representation);
                }
            }
            if (!kept.isEmpty()) {
                reduced.append(std::move(kept));
            }
        }
        if (!CaptureSupport::isReadable(reduced)) {
            return;
        }
        items = std::move(reduced);
    }
    onCapture_(CapturedPasteboard{std::move(items), decision.isPrivate(), source});
}

} // namespace vellomira
