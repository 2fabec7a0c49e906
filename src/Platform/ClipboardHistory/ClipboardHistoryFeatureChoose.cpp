// Choosing entries: back to the pasteboard, and pasted into the application in front.
#include "Features/ClipboardHistory/FileURLList.h"
#include "Host/Applications.h"
#include "Host/WorkQueue.h"
#include "Platform/ClipboardHistory/CaptureSupport.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/ClipboardMonitor.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"
#include "Platform/ClipboardHistory/PasteBack.h"
#include "Platform/ClipboardHistory/PasteboardWriter.h"

namespace vellomira {

QStringList ClipboardHistoryFeature::plainTexts(const QList<QList<PasteboardItem>>& payloads,
                                                const std::function<bool()>& abandoned) {
    QStringList result;
    for (const QList<PasteboardItem>& payload : payloads) {
        const QStringList texts = CaptureSupport::texts(payload, PasteboardWriter::plainTextType);
        if (!texts.isEmpty()) {
            result.append(texts.join(QLatin1Char('\n')));
            continue;
        }
        const QList<QUrl> urls = CaptureSupport::fileURLs(payload, abandoned);
        if (urls.isEmpty()) {
            continue;
        }
        // Put together in one go, the paths of a hundred thousand files held an ending program
        // for a few tenths of a second: it stops between two of them.
        QString paths;
        for (qsizetype i = 0; i < urls.size(); ++i) {
            if (abandoned && abandoned()) {
                return {};
            }
            if (i > 0) {
                paths += QLatin1Char('\n');
            }
            paths += urls[i].toLocalFile();
        }
        result.append(paths);
    }
    return result;
}

namespace {

PasteBack pasteBackOver(const ClipboardHistoryHosts& hosts) {
    return PasteBack(PasteBack::Services{hosts.applications, hosts.clock, hosts.scheduler,
                                         hosts.keyPoster, hosts.keyboardLayout,
                                         hosts.primarySelection});
}

PasteBack::Target pasteTarget(const SourceApp& target) {
    return PasteBack::Target{target.processID, target.window};
}

} // namespace

std::optional<PasteKeystroke>
ClipboardHistoryFeature::pasteKeystroke(const SourceApp& target) const {
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    if (!hosts.applications || hosts.applications->isTerminated(target.processID)) {
        return std::nullopt;
    }
    return pasteBackOver(hosts).keystroke(pasteTarget(target));
}

void ClipboardHistoryFeature::choose(const QList<QUuid>& ids, bool plain, bool paste,
                                     const std::optional<SourceApp>& target, ChooseHandler done) {
    if (!isRunning_ || !disk_ || ids.isEmpty()) {
        done(ChooseOutcome::failed);
        return;
    }
    // Marking used takes each entry once, and an entry picked twice is written once.
    QList<QUuid> unique;
    QSet<QUuid> seen;
    for (const QUuid& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    QList<ClipboardItem> entries;
    for (const QUuid& id : std::as_const(unique)) {
        std::optional<ClipboardItem> item = store_.item(id);
        if (!item) {
            done(ChooseOutcome::failed);
            return;
        }
        entries.append(std::move(*item));
    }

    bool concealed = false;
    for (const ClipboardItem& entry : std::as_const(entries)) {
        concealed = concealed || entry.isPrivate;
    }
    // The key is read here, where the keyring is asked; the payloads are opened with it away
    // from the main thread.
    std::optional<PrivateItemCipher> opener;
    if (concealed) {
        try {
            opener = cipher_.openingNow();
        } catch (const std::exception&) {
            setPrivateItemsAvailable(false);
            done(ChooseOutcome::failed);
            return;
        }
    }
    bool writePlain = plain;
    if (!plain && entries.size() > 1) {
        writePlain = true;
        for (const ClipboardItem& entry : std::as_const(entries)) {
            bool hasText = false;
            bool hasFile = false;
            for (const QStringList& types : entry.pasteboardTypes) {
                hasText = hasText || types.contains(PasteboardWriter::plainTextType);
                hasFile = hasFile || types.contains(PasteboardWriter::fileURLType) ||
                          types.contains(FileURLList::type);
            }
            if (!hasText || hasFile) {
                writePlain = false;
                break;
            }
        }
    }

    // Read and put together on a queue of its own: an entry of a hundred thousand files (or one
    // stored file by file by earlier versions) takes seconds to read, and a capture under way
    // must not make the user wait for it.
    struct Stored {
        QString directory;
        QList<QStringList> pasteboardTypes;
        bool isPrivate;
    };
    QList<Stored> stored;
    for (const ClipboardItem& entry : std::as_const(entries)) {
        stored.append(
            Stored{disk_->itemDirectory(entry.id), entry.pasteboardTypes, entry.isPrivate});
    }
    const quint64 serial = ++chooseSerial_;
    chooses_.emplace(serial,
                     PendingChoose{std::move(unique), paste, target, concealed, std::move(done)});
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    const std::weak_ptr<int> alive = alive_;
    // The write is prepared here too: the desktop's forms of a list of a million files would
    // take the main thread a seventh of a second to make. The pasteboard is the feature's, which
    // waits for the task as it ends: it is used only while the feature is known to live.
    chooseQueue_->async([this, alive, serial, stored = std::move(stored), opener, writePlain,
                         concealed, sourceIdentifier = environment_.sourceIdentifier,
                         files = hosts.files, scheduler = hosts.scheduler,
                         pasteboard = environment_.pasteboard.get()] {
        const auto result = std::make_shared<ChooseRead>();
        try {
            // A feature that ends waits for its queue: an entry stored file by file by earlier
            // versions, a file for each of a hundred thousand files, is given up between them.
            const auto ending = [&alive] { return alive.expired(); };
            QList<QList<PasteboardItem>> payloads;
            for (const Stored& entry : stored) {
                payloads.append(HistoryDiskStore::readPayload(
                    *files, entry.directory, entry.isPrivate ? &*opener : nullptr,
                    entry.pasteboardTypes, std::nullopt, ending));
            }
            if (ending()) {
                return;
            }
            const PasteboardWriter writer(nullptr, sourceIdentifier);
            result->texts = plainTexts(payloads, ending);
            if (ending()) {
                return;
            }
            if (writePlain && !result->texts.isEmpty()) {
                result->prepared =
                    pasteboard->prepare(writer.makePlainItems(result->texts, concealed));
            } else {
                QList<PasteboardItem> all;
                for (QList<PasteboardItem>& payload : payloads) {
                    all.append(std::move(payload));
                }
                result->prepared = pasteboard->prepare(writer.makeItems(all, concealed));
            }
        } catch (const DiskStoreError& error) {
            result->keyUnavailable = error.kind() == DiskStoreError::Kind::keyUnavailable;
        } catch (const std::exception&) {
            // Nothing is written: the entry's files are gone or damaged.
        }
        scheduler->post([this, alive, serial, result] {
            if (alive.lock()) {
                chosenRead(serial, std::move(*result));
            }
        });
    });
}

void ClipboardHistoryFeature::chosenRead(quint64 serial, ChooseRead read) {
    const auto found = chooses_.find(serial);
    if (found == chooses_.end()) {
        return;
    }
    PendingChoose pending = std::move(found->second);
    chooses_.erase(found);
    ChooseHandler done = std::move(pending.done);
    if (!isRunning_ || !disk_ || !read.prepared) {
        if (read.keyUnavailable) {
            setPrivateItemsAvailable(false);
        }
        done(ChooseOutcome::failed);
        return;
    }
    const bool concealed = pending.concealed;
    if (concealed) {
        // Opened with its key: the keyring answers.
        setPrivateItemsAvailable(true);
    }
    PasteboardWriter writer(environment_.pasteboard, environment_.sourceIdentifier);
    const std::optional<qint64> changeCount = writer.write(read.prepared);
    const QList<QUuid>& unique = pending.ids;
    const std::optional<SourceApp>& target = pending.target;
    const bool paste = pending.paste;
    const QStringList& texts = read.texts;
    if (!changeCount) {
        done(ChooseOutcome::failed);
        return;
    }
    if (monitor_) {
        monitor_->lastChangeCount = *changeCount;
    }
    changeStore([&](HistoryStore& store) {
        store.markUsed(unique, environment_.now(), settings_.promoteOnUse);
    });

    if (!paste) {
        done(ChooseOutcome::copied);
        return;
    }
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    if (!environment_.isAccessibilityTrusted() || !target ||
        hosts.applications->isTerminated(target->processID)) {
        done(ChooseOutcome::copiedWithoutPaste);
        return;
    }
    // What a window that pastes the primary selection gets: the text a plain write holds.
    const std::optional<QString> text =
        texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.join(QLatin1Char('\n')));
    pasteBackOver(hosts).paste(
        pasteTarget(*target), text, concealed, [done = std::move(done)](bool pasted) {
            done(pasted ? ChooseOutcome::pasted : ChooseOutcome::copiedWithoutPaste);
        });
}

} // namespace vellomira
