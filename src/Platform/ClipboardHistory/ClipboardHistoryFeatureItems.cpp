// What the history panel shows, previews, drags and opens of an entry.
#include "Features/ClipboardHistory/FileURLList.h"
#include "Features/ClipboardHistory/TypeConformance.h"
#include "Host/FileSystem.h"
#include "Host/ImageCodec.h"
#include "Host/Launcher.h"
#include "Host/WorkQueue.h"
#include "Platform/ClipboardHistory/CaptureSupport.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"
#include "Platform/ClipboardHistory/PasteboardWriter.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace vellomira {

namespace {

// Thumbnails are read on the main thread as the panel opens. Ours are PNGs of at most 512
// pixels a side, well under a megabyte; a file far larger in their place is no thumbnail of ours.
constexpr qint64 maximumThumbnailBytes = 16 << 20;

// Far more than a file's URL takes, and little to read at once: the first line of a list.
constexpr qint64 firstFileBytes = 64 << 10;

// The file manager is shown the first files of a longer list, in their folders. It handles
// each file it is handed on its own (selects it, and some open a window for each), and the one
// message that hands them over is bounded (a D-Bus array holds at most 64 MiB): a million files
// would stall it for minutes or never reach it. A thousand files fill many screens of a
// folder's window.
constexpr qsizetype revealedFilesAtMost = 1000;
// Room for a thousand paths far longer than most, and still little to read; longer paths give
// fewer files, each one whole.
constexpr qint64 revealedListBytes = 1 << 20;

QString previewPrefix(const QString& sourceIdentifier) {
    return QStringLiteral("vellomira-preview-") + sourceIdentifier + QLatin1Char('-');
}

QString upperUuid(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

const QSet<QString>& fileListTypes() {
    static const QSet<QString> types{PasteboardWriter::fileURLType, FileURLList::type};
    return types;
}

// A list stays its lines: the window makes a URL of the one file it shows.
PreviewFiles previewFilesOf(const QList<PasteboardItem>& payload) {
    PreviewFiles files;
    for (const PasteboardItem& each : payload) {
        if (FileURLList::isList(each)) {
            files.appendLines(each.first().data);
        } else if (const std::optional<QUrl> url = CaptureSupport::firstFileURL({each})) {
            files.append(*url);
        }
    }
    return files;
}

// Cuts each list of `payload`, read as far as `bound`, to its first `count` files; a line the
// bound cut is no file. False when a list was cut before its first file ended.
bool cutToFirstFiles(QList<PasteboardItem>& payload, qsizetype count, qint64 bound) {
    bool whole = true;
    for (PasteboardItem& each : payload) {
        if (!FileURLList::isList(each)) {
            continue;
        }
        QByteArray& list = each.first().data;
        qsizetype lines = 0;
        qsizetype end = -1;
        for (qsizetype next = 0; lines < count && (next = list.indexOf('\n', end + 1)) >= 0;) {
            end = next;
            ++lines;
        }
        if (lines == count) {
            list.truncate(end);
        } else if (list.size() >= bound) {
            if (end < 0) {
                whole = false;
            } else {
                list.truncate(end);
            }
        }
    }
    return whole;
}

// The payload with each list read as far as its first `count` files: the start of the list is
// read, and a start that holds no whole first file is read whole instead rather than cut into
// another URL. `read` gives the payload, from the start given, or nothing. `longer`, when given,
// tells whether a list goes on past what was read first.
template <typename Read>
std::optional<QList<PasteboardItem>> readFirstFilesWith(const Read& read, qsizetype count,
                                                        qint64 bound, bool* longer = nullptr) {
    std::optional<QList<PasteboardItem>> payload =
        read(HistoryDiskStore::ReadStart{{FileURLList::type}, bound});
    if (longer != nullptr) {
        *longer = false;
        for (const PasteboardItem& each : payload.value_or(QList<PasteboardItem>())) {
            *longer = *longer || (FileURLList::isList(each) && each.first().data.size() >= bound);
        }
    }
    if (payload && !cutToFirstFiles(*payload, count, bound)) {
        payload = read(std::nullopt);
        if (payload) {
            cutToFirstFiles(*payload, count, std::numeric_limits<qint64>::max());
        }
    }
    return payload;
}

// The payload of a files entry read on a queue, each list as far as `firstFiles` files when
// given. Throws as HistoryDiskStore::readPayload does, or gives up between two files.
QList<PasteboardItem> readFilesOn(const FileSystem& files, const QString& directory,
                                  const QList<QStringList>& types,
                                  std::optional<qsizetype> firstFiles,
                                  const std::function<bool()>& ending) {
    const auto read = [&](const std::optional<HistoryDiskStore::ReadStart>& start) {
        return std::optional<QList<PasteboardItem>>(HistoryDiskStore::readPayload(
            files, directory, nullptr, types, fileListTypes(), ending, start));
    };
    if (!firstFiles) {
        return *read(std::nullopt);
    }
    return *readFirstFilesWith(read, *firstFiles, revealedListBytes);
}

} // namespace

std::optional<QList<PasteboardItem>>
ClipboardHistoryFeature::readPayload(const ClipboardItem& item, const QSet<QString>& types) {
    try {
        return disk_->readItem(item, types);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QList<PasteboardItem>>
ClipboardHistoryFeature::readFirstFiles(const ClipboardItem& item,
                                        const std::optional<QSet<QString>>& types, bool* longer) {
    const auto read = [&](const std::optional<HistoryDiskStore::ReadStart>& start)
        -> std::optional<QList<PasteboardItem>> {
        try {
            return disk_->readItem(item, types, start);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    return readFirstFilesWith(read, 1, firstFileBytes, longer);
}

std::optional<QByteArray> ClipboardHistoryFeature::thumbnail(const QUuid& id) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->isPrivate || !disk_ ||
        (item->kind != ItemKind::image && item->kind != ItemKind::screenshot &&
         item->kind != ItemKind::link)) {
        return std::nullopt;
    }
    if (const QByteArray* cached = thumbnails_.object(id)) {
        return *cached;
    }
    const std::optional<QByteArray> bytes =
        environment_.hosts.files->read(disk_->thumbnailPath(id), maximumThumbnailBytes);
    if (!bytes || !environment_.hosts.images->pixelSize(*bytes)) {
        return std::nullopt;
    }
    thumbnails_.insert(id, new QByteArray(*bytes), std::max<qsizetype>(1, bytes->size()));
    return bytes;
}

std::optional<QString> ClipboardHistoryFeature::revealedText(const QUuid& id) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || !item->isPrivate || !disk_) {
        return std::nullopt;
    }
    QList<PasteboardItem> payload;
    try {
        payload = disk_->readItem(*item, QSet<QString>{PasteboardWriter::plainTextType});
    } catch (const DiskStoreError& error) {
        if (error.kind() == DiskStoreError::Kind::keyUnavailable) {
            setPrivateItemsAvailable(false);
        }
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    setPrivateItemsAvailable(true);
    const QStringList texts = CaptureSupport::texts(payload, PasteboardWriter::plainTextType);
    if (texts.isEmpty()) {
        return std::nullopt;
    }
    return texts.join(QLatin1Char('\n'));
}

std::optional<QByteArray> ClipboardHistoryFeature::sourceIcon(const QUuid& id) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || !item->sourceBundleID) {
        return std::nullopt;
    }
    const QString& bundleID = *item->sourceBundleID;
    if (const auto cached = sourceIcons_.constFind(bundleID); cached != sourceIcons_.cend()) {
        return *cached;
    }
    const std::optional<QByteArray> icon = environment_.hosts.launcher->applicationIcon(bundleID);
    if (!icon) {
        return std::nullopt;
    }
    sourceIcons_.insert(bundleID, *icon);
    return icon;
}

PreviewFiles ClipboardHistoryFeature::previewURLs(const QUuid& id,
                                                  std::function<void(PreviewFiles)> whole) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->isPrivate || !disk_) {
        return {};
    }
    const QString name = upperUuid(id);
    if (fileKinds().contains(item->kind)) {
        bool longer = false;
        std::optional<QList<PasteboardItem>> payload =
            readFirstFiles(*item, fileListTypes(), &longer);
        if (!longer) {
            // What was read holds every file: a short list is shown whole at once.
            payload = readPayload(*item, fileListTypes());
        } else if (whole) {
            // Until every file comes, what shows ends at the first list's first file, so that
            // every file begins with what showed and the file the user moved to stays in place.
            if (payload) {
                const auto list =
                    std::find_if(payload->begin(), payload->end(), [](const PasteboardItem& each) {
                        return FileURLList::isList(each);
                    });
                payload->erase(list == payload->end() ? list : std::next(list), payload->end());
            }
            PreviewRead& read = previewReads_[id];
            read.whole = std::move(whole);
            if (read.wanted) {
                // Its read is on its way, for a preview that ended: it serves this one.
                read.wanted->store(true);
            } else {
                read.wanted = std::make_shared<std::atomic<bool>>(true);
                readPreviewAway(*item, read.wanted);
            }
        }
        return previewFilesOf(payload.value_or(QList<PasteboardItem>()));
    }
    if (item->kind == ItemKind::image || item->kind == ItemKind::screenshot) {
        std::optional<QString> imageType;
        for (const QStringList& types : item->pasteboardTypes) {
            for (const QString& type : types) {
                if (!imageType && TypeConformance::conforms(type, TypeConformance::Family::image)) {
                    imageType = type;
                }
            }
        }
        if (!imageType) {
            return {};
        }
        const std::optional<QList<PasteboardItem>> payload =
            readPayload(*item, QSet<QString>{*imageType});
        if (!payload) {
            return {};
        }
        const PasteboardItem all = CaptureSupport::flattened(*payload);
        if (all.isEmpty()) {
            return {};
        }
        const std::optional<QUrl> url = writePreview(
            all.first().data, name,
            CaptureSupport::preferredExtension(*imageType).value_or(QStringLiteral("png")));
        return url ? QList<QUrl>{*url} : QList<QUrl>();
    }
    if (textKinds().contains(item->kind)) {
        const std::optional<QList<PasteboardItem>> payload =
            readPayload(*item, QSet<QString>{PasteboardWriter::plainTextType});
        if (!payload) {
            return {};
        }
        const QStringList texts = CaptureSupport::texts(*payload, PasteboardWriter::plainTextType);
        if (texts.isEmpty()) {
            return {};
        }
        const std::optional<QUrl> url =
            writePreview(texts.first().toUtf8(), name, QStringLiteral("txt"));
        return url ? QList<QUrl>{*url} : QList<QUrl>();
    }
    return {};
}

std::optional<QUrl> ClipboardHistoryFeature::writePreview(const QByteArray& bytes,
                                                          const QString& name,
                                                          const QString& extension) {
    FileSystem& files = *environment_.hosts.files;
    if (!previewDirectory_) {
        if (environment_.temporaryDirectory.isEmpty()) {
            return std::nullopt;
        }
        const QString directory = environment_.temporaryDirectory + QLatin1Char('/') +
                                  previewPrefix(environment_.sourceIdentifier) +
                                  upperUuid(QUuid::createUuid());
        if (!files.makePrivateDirectory(directory)) {
            return std::nullopt;
        }
        previewDirectory_ = directory;
    }
    const QString path =
        *previewDirectory_ + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    if (!files.writeAtomically(path, bytes)) {
        return std::nullopt;
    }
    files.setPermissions(path, 0600);
    return QUrl::fromLocalFile(path);
}

void ClipboardHistoryFeature::removeStalePreviews() {
    FileSystem& files = *environment_.hosts.files;
    const QString temporary = environment_.temporaryDirectory;
    if (temporary.isEmpty()) {
        return;
    }
    const std::optional<QStringList> entries = files.list(temporary);
    if (!entries) {
        return;
    }
    const QString prefix = previewPrefix(environment_.sourceIdentifier);
    for (const QString& entry : *entries) {
        const QString path = temporary + QLatin1Char('/') + entry;
        if (entry.startsWith(prefix) && path != previewDirectory_) {
            files.remove(path);
        }
    }
}

void ClipboardHistoryFeature::cleanupPreviewFiles() {
    // Each read stays known until it comes back, so that a list previewed again meanwhile is
    // not read twice.
    for (PreviewRead& read : previewReads_) {
        read.whole = {};
        read.wanted->store(false);
    }
    if (previewDirectory_) {
        environment_.hosts.files->remove(*previewDirectory_);
    }
    previewDirectory_.reset();
}

std::vector<Pasteboard::Item> ClipboardHistoryFeature::pasteboardItems(const QList<QUuid>& ids,
                                                                       bool firstFiles) {
    std::vector<Pasteboard::Item> result;
    if (!disk_) {
        return result;
    }
    const PasteboardWriter writer(environment_.pasteboard, environment_.sourceIdentifier);
    for (const QUuid& id : ids) {
        const std::optional<ClipboardItem> item = store_.item(id);
        if (!item) {
            continue;
        }
        std::optional<QList<PasteboardItem>> payload;
        if (firstFiles) {
            payload = readFirstFiles(*item, std::nullopt);
        } else {
            try {
                payload = disk_->readItem(*item);
            } catch (const std::exception&) {
            }
        }
        if (!payload) {
            continue;
        }
        for (Pasteboard::Item& built : writer.makeItems(*payload, item->isPrivate)) {
            result.push_back(std::move(built));
        }
    }
    return result;
}

void ClipboardHistoryFeature::readFilesAway(const ClipboardItem& item, PayloadUse use,
                                            std::optional<qsizetype> firstFiles) {
    if (item.isPrivate || !fileKinds().contains(item.kind) || !disk_) {
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    chooseQueue_->async([alive, use = std::move(use), files = environment_.hosts.files,
                         directory = disk_->itemDirectory(item.id), types = item.pasteboardTypes,
                         firstFiles] {
        // A feature that ends waits for its queue: a long list is given up between two files.
        const auto ending = [&alive] { return alive.expired(); };
        QList<PasteboardItem> payload;
        try {
            payload = readFilesOn(*files, directory, types, firstFiles, ending);
        } catch (const std::exception&) {
            return;
        }
        if (!ending()) {
            use(payload, ending);
        }
    });
}

void ClipboardHistoryFeature::readPreviewAway(const ClipboardItem& item,
                                              std::shared_ptr<std::atomic<bool>> wanted) {
    const std::weak_ptr<int> alive = alive_;
    chooseQueue_->async([this, alive, wanted, id = item.id, files = environment_.hosts.files,
                         directory = disk_->itemDirectory(item.id), types = item.pasteboardTypes,
                         scheduler = environment_.hosts.scheduler] {
        // A preview that ended before its list was read reads nothing of it, and one that ends
        // while it is read stops between two files.
        const auto ending = [&alive, &wanted] { return alive.expired() || !wanted->load(); };
        std::optional<PreviewFiles> read;
        bool givenUp = ending();
        if (!givenUp) {
            try {
                read = previewFilesOf(readFilesOn(*files, directory, types, std::nullopt, ending));
            } catch (const std::exception&) {
                givenUp = ending();
            }
        }
        scheduler->post([this, alive, wanted, id, read = std::move(read), givenUp]() mutable {
            if (alive.lock()) {
                previewRead(id, wanted, std::move(read), givenUp);
            }
        });
    });
}

void ClipboardHistoryFeature::previewRead(const QUuid& id,
                                          const std::shared_ptr<std::atomic<bool>>& wanted,
                                          std::optional<PreviewFiles> files, bool givenUp) {
    const auto it = previewReads_.find(id);
    if (it == previewReads_.end() || it->wanted != wanted) {
        return;
    }
    std::function<void(PreviewFiles)> whole = std::move(it->whole);
    previewReads_.erase(it);
    if (!whole) {
        return;
    }
    if (files) {
        whole(std::move(*files));
        return;
    }
    // Given up for a preview that ended, and wanted again by a newer one since: read anew.
    const std::optional<ClipboardItem> item = store_.item(id);
    if (givenUp && item && disk_) {
        const auto again = std::make_shared<std::atomic<bool>>(true);
        previewReads_.insert(id, {std::move(whole), again});
        readPreviewAway(*item, again);
    }
}

void ClipboardHistoryFeature::withFilesAway(const ClipboardItem& item, FilesUse use,
                                            std::optional<qsizetype> firstFiles) {
    readFilesAway(
        item,
        [use = std::move(use), launcher = environment_.hosts.launcher](
            const QList<PasteboardItem>& payload, const std::function<bool()>& ending) {
            use(*launcher, CaptureSupport::fileURLs(payload, ending), ending);
        },
        firstFiles);
}

void ClipboardHistoryFeature::openWithDefaults(Launcher& launcher, const QList<QUrl>& urls,
                                               const std::function<bool()>& ending) {
    // Each application is started once with all of its files, in the order it first comes:
    // a thousand files are not a thousand programs.
    QList<QUrl> applications;
    QHash<QUrl, QList<QUrl>> byApplication;
    for (const QUrl& url : urls) {
        if (ending()) {
            return;
        }
        const std::optional<QUrl> application = launcher.defaultApplication(url);
        if (!application) {
            continue;
        }
        QList<QUrl>& its = byApplication[*application];
        if (its.isEmpty()) {
            applications.append(*application);
        }
        its.append(url);
    }
    for (const QUrl& application : std::as_const(applications)) {
        if (ending()) {
            return;
        }
        launcher.open(byApplication.value(application), application);
    }
}

std::optional<QUrl> ClipboardHistoryFeature::openTarget(const ClipboardItem& item) {
    if (item.kind == ItemKind::link) {
        const QUrl url(item.text.trimmed(), QUrl::StrictMode);
        return url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
    }
    if (fileKinds().contains(item.kind) && !item.isPrivate && disk_) {
        const std::optional<QList<PasteboardItem>> payload = readFirstFiles(item, fileListTypes());
        return payload ? CaptureSupport::firstFileURL(*payload) : std::nullopt;
    }
    return std::nullopt;
}

void ClipboardHistoryFeature::open(const QUuid& id) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->isPrivate) {
        return;
    }
    if (fileKinds().contains(item->kind)) {
        withFilesAway(*item, &ClipboardHistoryFeature::openWithDefaults);
    } else if (item->kind == ItemKind::email) {
        composeEmail(id);
    } else if (item->kind == ItemKind::link) {
        if (const std::optional<QUrl> url = openTarget(*item)) {
            environment_.hosts.launcher->open(*url);
        }
    }
}

void ClipboardHistoryFeature::composeEmail(const QUuid& id) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->isPrivate || item->kind != ItemKind::email) {
        return;
    }
    // Every character but the address's own is escaped, so a copied "?" or "&" can not add
    // recipients, a subject or a body to the message.
    const QByteArray address = QUrl::toPercentEncoding(item->text.trimmed(), "@");
    const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + address, QUrl::StrictMode);
    if (!url.isValid() || address.isEmpty()) {
        return;
    }
    environment_.hosts.launcher->open(url);
}

void ClipboardHistoryFeature::revealInFinder(const QUuid& id) {
    if (const std::optional<ClipboardItem> item = store_.item(id)) {
        withFilesAway(
            *item,
            [](Launcher& launcher, const QList<QUrl>& urls, const std::function<bool()>&) {
                if (!urls.isEmpty()) {
                    launcher.reveal(urls.first(std::min(urls.size(), revealedFilesAtMost)));
                }
            },
            revealedFilesAtMost);
    }
}

QList<QUrl> ClipboardHistoryFeature::applications(const QUuid& toOpen) {
    const std::optional<ClipboardItem> item = store_.item(toOpen);
    if (!item || item->isPrivate) {
        return {};
    }
    // The applications of the first file stand for those of the rest: the menu shows without
    // reading the list any further.
    const std::optional<QUrl> target = openTarget(*item);
    return target ? environment_.hosts.launcher->applicationsToOpen(*target) : QList<QUrl>();
}

void ClipboardHistoryFeature::open(const QUuid& id, const QUrl& withApplicationAt) {
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->isPrivate) {
        return;
    }
    if (fileKinds().contains(item->kind)) {
        withFilesAway(*item, [withApplicationAt](Launcher& launcher, const QList<QUrl>& urls,
                                                 const std::function<bool()>&) {
            if (!urls.isEmpty()) {
                launcher.open(urls, withApplicationAt);
            }
        });
    } else if (const std::optional<QUrl> target = openTarget(*item)) {
        environment_.hosts.launcher->open({*target}, withApplicationAt);
    }
}

} // namespace vellomira
