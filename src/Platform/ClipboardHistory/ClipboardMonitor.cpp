#include "Platform/ClipboardHistory/ClipboardMonitor.h"

#include "Features/ClipboardHistory/FileURLList.h"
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

ClipboardMonitor::~ClipboardMonitor() {
    pasteboard_->tellChanges({});
}

void ClipboardMonitor::start() {
    timer_.cancel();
    lastChangeCount = pasteboard_->changeCount();
    gathering_.cancel();
    toldMeanwhile_ = false;
    pasteboard_->tellChanges([this] { told(); });
    // The count is read away from the main thread, which wakes only when it moved.
    timer_ = ScopedTimer(
        scheduler_, scheduler_.watch(
                        interval_, [pasteboard = pasteboard_] { return pasteboard->changeCount(); },
                        [this] {
                            // A gathering under way looks at what came at its end.
                            if (gathering_.isActive()) {
                                toldMeanwhile_ = true;
                            } else {
                                poll();
                            }
                        }));
}

void ClipboardMonitor::told() {
    // An owner that takes the clipboard over and over (a thousand times a second) would be
    // looked at as often, each look a round trip to it and a read: the first change after a
    // quiet time is looked at at once, and those that follow within gatherSeconds in one look
    // at its end, so the last of them is never missed.
    if (gathering_.isActive()) {
        toldMeanwhile_ = true;
        return;
    }
    gathering_ =
        ScopedTimer(scheduler_, scheduler_.schedule(gatherSeconds, [this] { gathered(); }));
    // The same poll the timer runs, posted rather than run where the notice is handled. None
    // starts while a change is read: the gathering's end deals with what came meanwhile.
    if (lookPosted_) {
        return;
    }
    lookPosted_ = true;
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) {
            lookPosted_ = false;
            if (!isReading()) {
                poll();
            }
        }
    });
}

void ClipboardMonitor::gathered() {
    gathering_ = ScopedTimer();
    if (!toldMeanwhile_) {
        return;
    }
    // A change still read when the gathering ends is waited for by the next one.
    if (!isReading()) {
        toldMeanwhile_ = false;
        poll();
    }
    gathering_ =
        ScopedTimer(scheduler_, scheduler_.schedule(gatherSeconds, [this] { gathered(); }));
}

void ClipboardMonitor::poll() {
    const qint64 changeCount = pasteboard_->changeCount();
    if (changeCount == lastChangeCount) {
        return;
    }
    lastChangeCount = changeCount;
    // The application in front when the change is seen, not when its owner has answered.
    const std::optional<SourceApp> source = frontmostApp_();
    Pasteboard* pasteboard = pasteboard_.get();
    const auto offered = std::make_shared<QStringList>();
    const std::weak_ptr<int> alive = alive_;
    ++reading_;
    pasteboard_->read(
        [pasteboard, changeCount, offered] { *offered = pasteboard->types(changeCount); },
        [this, alive, changeCount, offered, source] {
            if (alive.lock()) {
                --reading_;
                typesRead(changeCount, *offered, source);
            }
        });
}

void ClipboardMonitor::typesRead(qint64 changeCount, const QStringList& offered,
                                 const std::optional<SourceApp>& source) {
    // Replaced while it was read: the next poll deals with what replaced it.
    if (pasteboard_->changeCount() != changeCount || offered.isEmpty()) {
        return;
    }
    Change change;
    change.changeCount = changeCount;
    change.source = source;
    change.context = context_();
    for (const QString& type : offered) {
        if (!isLeftOut(type)) {
            change.input.types.insert(type);
        }
    }
    change.input.sourceBundleID = source ? source->bundleID : std::nullopt;
    change.input.byteCount = 0;
    change.input.hasReadableContent = true;
    if (CapturePolicy::decide(change.input, change.context.paused, change.context.ignorePrivate)
            .kind() == CaptureDecision::Kind::skip) {
        return;
    }

    // Only a copy that may be kept is laid out into items: on the desktop that reads its list of
    // files. The items are put together on the reader too: a copy of a hundred thousand files
    // comes to the main thread as a few items, never as one per file.
    Pasteboard* pasteboard = pasteboard_.get();
    const auto result = std::make_shared<std::optional<CapturedPasteboard>>();
    const std::weak_ptr<int> alive = alive_;
    ++reading_;
    pasteboard_->read(
        [pasteboard, changeCount, change, result] {
            const std::vector<QStringList> itemTypes =
                pasteboard->itemTypes(changeCount, CapturePolicy::maximumBytes);
            *result = kept(change, itemTypes, readWithinLimit(*pasteboard, changeCount, itemTypes));
        },
        [this, alive, change, result] {
            if (alive.lock()) {
                --reading_;
                dataRead(change, std::move(*result));
            }
        });
}

void ClipboardMonitor::dataRead(const Change& change, std::optional<CapturedPasteboard> kept) {
    // Another copy replaced this one while it was read: what was read is only part of what the
    // user copied (a new copy is dealt with at the next poll).
    if (!kept || pasteboard_->changeCount() != change.changeCount) {
        return;
    }
    onCapture_(*kept);
}

std::optional<CapturedPasteboard> ClipboardMonitor::kept(const Change& change,
                                                         const std::vector<QStringList>& itemTypes,
                                                         std::optional<Reading> read) {
    // The owner stopped answering.
    if (!read) {
        return std::nullopt;
    }

    QList<PasteboardItem> items;
    qint64 byteCount = 0;
    for (size_t i = 0; i < itemTypes.size(); ++i) {
        PasteboardItem representations;
        for (qsizetype j = 0; j < itemTypes[i].size(); ++j) {
            if (std::optional<QByteArray>& data = read->data[i][static_cast<size_t>(j)]) {
                byteCount += data->size();
                representations.append(PasteboardRepresentation{itemTypes[i][j], std::move(*data)});
            }
        }
        if (!representations.isEmpty()) {
            items.append(std::move(representations));
        }
    }
    const bool overLimit = read->overLimit;
    read.reset();

    // A copy over the limit was not read whole, so its real size is not known: more than the
    // limit is all the policy asks.
    CaptureInput input = change.input;
    input.byteCount = overLimit ? CapturePolicy::maximumBytes + 1 : byteCount;
    input.hasReadableContent = CaptureSupport::isReadable(items);
    const CaptureDecision decision =
        CapturePolicy::decide(input, change.context.paused, change.context.ignorePrivate);
    if (decision.kind() == CaptureDecision::Kind::skip) {
        return std::nullopt;
    }
    if (decision.reduced()) {
        QList<PasteboardItem> reduced;
        for (const PasteboardItem& item : std::as_const(items)) {
            PasteboardItem reducedItem;
            for (const PasteboardRepresentation& representation : item) {
                if (CaptureSupport::reducedTypes().contains(representation.type)) {
                    reducedItem.append(representation);
                }
            }
            if (!reducedItem.isEmpty()) {
                reduced.append(std::move(reducedItem));
            }
        }
        if (!CaptureSupport::isReadable(reduced)) {
            return std::nullopt;
        }
        items = std::move(reduced);
    }
    return CapturedPasteboard{FileURLList::packed(std::move(items)), decision.isPrivate(),
                              change.source};
}

std::optional<ClipboardMonitor::Reading>
ClipboardMonitor::readWithinLimit(const Pasteboard& pasteboard, qint64 changeCount,
                                  const std::vector<QStringList>& itemTypes) {
    Reading read;
    read.data.resize(itemTypes.size());
    for (size_t i = 0; i < itemTypes.size(); ++i) {
        read.data[i].resize(static_cast<size_t>(itemTypes[i].size()));
    }
    // All reads of one change share one budget of the limit's size, so that a change over it
    // never costs more than the limit, in memory or in transfer. What a change over the limit
    // keeps (text and files) is read first: finding it over the limit then drops only what would
    // be dropped anyway, and nothing is read twice.
    qint64 budget = CapturePolicy::maximumBytes;
    for (const bool keptWhenReduced : {true, false}) {
        for (size_t i = 0; i < itemTypes.size() && !(read.overLimit && !keptWhenReduced); ++i) {
            for (qsizetype j = 0; j < itemTypes[i].size(); ++j) {
                const QString& type = itemTypes[i][j];
                if (isLeftOut(type) ||
                    CaptureSupport::reducedTypes().contains(type) != keptWhenReduced) {
                    continue;
                }
                Pasteboard::Read result =
                    pasteboard.data(changeCount, static_cast<int>(i), type, budget);
                switch (result.outcome) {
                case Pasteboard::Read::Outcome::data:
                    budget -= result.bytes.size();
                    read.data[i][static_cast<size_t>(j)] = std::move(result.bytes);
                    break;
                case Pasteboard::Read::Outcome::none:
                    break;
                case Pasteboard::Read::Outcome::tooLarge:
                    // Text or files that alone pass what is left of the limit are left out;
                    // anything else makes the change one that keeps only text and files.
                    read.overLimit = true;
                    break;
                case Pasteboard::Read::Outcome::failed:
                    return std::nullopt;
                }
                if (read.overLimit && !keptWhenReduced) {
                    break;
                }
            }
        }
    }
    return read;
}

} // namespace vellomira
