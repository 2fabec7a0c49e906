// The history over the real desktop clipboard: other programs own the copies, the X11 host reads
// them, the monitor and capture keep them.
#include "Core/Preferences.h"
#include "Features/ClipboardHistory/CapturePolicy.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/PastedElsewhere.h"
#include "Host/Desktop/StandInOwner.h"
#include "Host/Linux/MemoryAllocatorTuning.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/QtPasteboard.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/ClipboardMonitor.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"
#include "Support/CaseName.h"
#include "Support/CpuTimer.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <ctime>

namespace vellomira {
namespace {

using test::StandInOwner;
using test::waitUntil;
using namespace Qt::StringLiterals;
constexpr auto offer = &StandInOwner::offer;

// The URI list a file manager offers for `count` files.
QByteArray fileList(int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        list += "file:///home/ana/Documentos/informe-" + QByteArray::number(i) + ".pdf\r\n";
    }
    return list;
}

// The processor time the capture of a copy of 5,000 files may take, the history's files being in
// memory: well under a second; a sanitizer build, several times slower, gets three times that.
#if defined(__SANITIZE_ADDRESS__)
constexpr double manyFilesCaptureBound = 3000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double manyFilesCaptureBound = 3000;
#else
constexpr double manyFilesCaptureBound = 1000;
#endif
#else
constexpr double manyFilesCaptureBound = 1000;
#endif

// How long a copy may take to reach the history: a sanitizer build on a machine busy three times
// over its cores takes minutes to read and capture tens of megabytes.
constexpr double captureDeadline = 300.0;

struct DesktopCaptureTest : ::testing::Test {
    test::MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::shared_ptr<QtPasteboard> desktop;
    std::unique_ptr<ClipboardHistoryFeature> feature;
    // The change count of the last copy dealt with.
    qint64 seen = 0;
    // How long the poll that took the last copy lasted.
    double captureMilliseconds = 0;
    std::vector<std::unique_ptr<QTemporaryFile>> files;
    // Qt, which puts the program's own copies on the clipboard, hears of other programs' copies
    // on a connection of its own, at times after the history has taken them. It takes the
    // clipboard with the time of the last event it heard of, and the display turns down a taking
    // older than the copy it would replace. A user chooses an entry with a click or a key in the
    // program, later than both; a test that chooses at once waits for Qt to have heard first.
    bool qtHeardOfAnotherCopy = false;
    QObject context;

    // An owner's argument that offers `data` under `format` from a file: an argument may not be
    // that long.
    QString offerFromFile(const char* format, const QByteArray& data) {
        files.push_back(std::make_unique<QTemporaryFile>());
        QTemporaryFile& file = *files.back();
        if (!file.open() || file.write(data) != data.size() || !file.flush()) {
            ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
        }
        return QString::fromLatin1(format) + QStringLiteral("=@") + file.fileName();
    }

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        // As the program does when it starts.
        tuneMemoryAllocator();
        // How the time limit cuts a silent owner short is the host's own test.
        desktop = std::make_shared<QtPasteboard>(X11Selection::TimeLimits{10'000});
        ASSERT_NE(desktop->selection(), nullptr);
        ClipboardHistoryHosts hosts = host.hosts();
        hosts.pasteboard = desktop;
        feature = std::make_unique<ClipboardHistoryFeature>(
            preferences, ClipboardHistoryEnvironment::live(hosts), [](const QUuid&) {});
        ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
        seen = desktop->changeCount();
        QClipboard* clipboard = QGuiApplication::clipboard();
        QObject::connect(clipboard, &QClipboard::changed, &context,
                         [this, clipboard](QClipboard::Mode mode) {
                             qtHeardOfAnotherCopy =
                                 qtHeardOfAnotherCopy ||
                                 (mode == QClipboard::Clipboard && !clipboard->ownsClipboard());
                         });
    }

    // Another program took the desktop clipboard since the last change dealt with: the history
    // and Qt have both been told.
    void clipboardChanged() {
        ASSERT_TRUE(
            waitUntil([&] { return desktop->changeCount() != seen && qtHeardOfAnotherCopy; }));
        seen = desktop->changeCount();
        qtHeardOfAnotherCopy = false;
    }

    // The owner's copy reaches the desktop clipboard, and the monitor's next poll deals with it:
    // the reads come back to the main thread, the capture's work runs on the manual queues.
    void copiedBy(const StandInOwner& owner) {
        ASSERT_TRUE(owner.isReady());
        ASSERT_NO_FATAL_FAILURE(clipboardChanged());
        const test::CpuTimer cpu;
        host.advance(0.5);
        ASSERT_TRUE(waitUntil(
            [&] {
                host.settle();
                return !feature->monitor()->isReading() && !feature->isCapturing();
            },
            captureDeadline));
        captureMilliseconds = cpu.elapsedMilliseconds();
    }

    // The entry `id` chosen from the panel to be copied: what another program pasting then finds.
    std::map<QString, QByteArray> chosenLater(const QUuid& id) {
        std::optional<ChooseOutcome> outcome;
        feature->choose({id}, false, false, std::nullopt,
                        [&](ChooseOutcome answer) { outcome = answer; });
        host.advance(1.0);
        EXPECT_EQ(outcome, ChooseOutcome::copied);
        seen = desktop->changeCount();
        return test::pastedElsewhere();
    }
};

TEST_F(DesktopCaptureTest, ACopyOfManyFilesIsReadOncePerFormat) {
    StandInOwner fileManager(
        {offerFromFile("text/uri-list", fileList(5000)),
         offerFromFile("x-special/gnome-copied-files", "copy\n" + fileList(5000)),
         offer("UTF8_STRING", "informe-0.pdf")});
    copiedBy(fileManager);

    ASSERT_EQ(feature->store().items().size(), 1);
    const ClipboardItem& item = feature->store().items().first();
    EXPECT_EQ(item.kind, ItemKind::files);
    // The first file with the copy's other formats, then the other 4,999 in one list.
    ASSERT_EQ(item.pasteboardTypes.size(), 2);
    EXPECT_EQ(item.pasteboardTypes[1], QStringList{QStringLiteral("app.vellomira.file-url-list")});
    EXPECT_EQ(item.detail, ItemDetail::fileCount(5000));
    for (const auto& [target, served] : fileManager.served()) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(served.requests, 1);
    }
    EXPECT_LT(captureMilliseconds, manyFilesCaptureBound);
}

// Files copied in a file manager, each list written as one or another writes it: the history
// keeps the files it names, and choosing the entry puts them back on the clipboard as clean
// lists with their paths as text, and their paths into the terminal it pastes into (xterm, which
// pastes the primary selection).
TEST_F(DesktopCaptureTest, FileListsAreKeptAsTheFilesTheyName) {
    host.system->trusted = true;
    const Applications::Application xterm{QStringLiteral("debian-xterm"), QStringLiteral("XTerm"),
                                          4242};
    host.applications->launch(xterm);
    host.applications->setWindowClass(
        xterm.processID,
        Applications::WindowClass{QStringLiteral("xterm"), QStringLiteral("XTerm"), false});
    host.applications->bringToFront(xterm.processID);
    const SourceApp target{xterm.identifier, xterm.name, xterm.processID};

    struct Ending {
        const char* name;
        QByteArray before;
        QByteArray between;
        QByteArray after;
    };
    // RFC 2483's own, a writer that ends lines as text files do, PCManFM's, and a list with
    // comments and an empty line.
    const Ending endings[] = {
        {"crlf", "", "\r\n", "\r\n"},
        {"lf", "", "\n", ""},
        {"trailingNul", "", "\r\n", QByteArray(1, '\0')},
        {"comments", "# Copiado en el gestor de archivos\r\n", "\r\n#\r\n", "\r\n\r\n"},
    };
    struct Case {
        QString name;
        // What the owner offers: a list of URIs, GNOME's list, or both (as PCManFM does).
        bool uriList;
        bool copiedFiles;
        int files;
        Ending ending;
    };
    std::vector<Case> cases;
    for (const int count : {1, 2}) {
        for (const Ending& ending : endings) {
            cases.push_back(
                {QString::number(count) + QLatin1String(ending.name), true, true, count, ending});
        }
        // As Thunar offers files: GNOME's list and their paths as text.
        cases.push_back({QString::number(count) + QStringLiteral("onlyCopiedFiles"), false, true,
                         count, endings[1]});
    }

    for (const Case& row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        // Folders of their own: a list that read as another row's would be taken for it.
        const QByteArray folder = "/home/ana/Documentos/" + row.name.toUtf8();
        const std::vector<QByteArray> uris = {"file://" + folder + "/informe%20final.pdf",
                                              "file://" + folder + "/canci%C3%B3n.ogg"};
        const QStringList paths = {QString::fromUtf8(folder + "/informe final.pdf"),
                                   QString::fromUtf8(folder + "/canción.ogg")};
        const QString text = paths.mid(0, row.files).join(QLatin1Char('\n'));
        QByteArray list = row.ending.before;
        QList<QUrl> urls;
        for (int i = 0; i < row.files; ++i) {
            list += (i > 0 ? row.ending.between : QByteArray()) + uris[i];
            urls.append(QUrl::fromEncoded(uris[i]));
        }
        list += row.ending.after;
        QStringList offers;
        if (row.uriList) {
            offers.append(offer("text/uri-list", list));
        }
        if (row.copiedFiles) {
            offers.append(offer("x-special/gnome-copied-files", "copy\n" + list));
        }
        offers.append(row.uriList ? offer("application/x-kde-cutselection", "0")
                                  : offer("UTF8_STRING", text.toUtf8()));
        StandInOwner fileManager(offers);
        copiedBy(fileManager);

        ASSERT_FALSE(feature->store().items().isEmpty());
        const ClipboardItem item = feature->store().items().first();
        EXPECT_EQ(item.kind, row.files == 1 ? ItemKind::file : ItemKind::files);
        EXPECT_EQ(item.pasteboardTypes.size(), row.files);
        // Its files, as the panel previews them.
        EXPECT_EQ(feature->previewURLs(item.id).toList(), urls);
        EXPECT_EQ(item.text, text);

        std::optional<ChooseOutcome> outcome;
        feature->choose({item.id}, false, true, target,
                        [&](ChooseOutcome answer) { outcome = answer; });
        host.settle();
        host.advance(1.0);
        EXPECT_EQ(outcome, ChooseOutcome::pasted);
        seen = desktop->changeCount();
        QByteArray uriList;
        QByteArray copiedFiles = "copy";
        for (int i = 0; i < row.files; ++i) {
            uriList += uris[i] + "\r\n";
            copiedFiles += "\n" + uris[i];
        }
        std::map<QString, QByteArray> pasted = test::pastedElsewhere();
        EXPECT_EQ(pasted[QStringLiteral("text/uri-list")], uriList);
        EXPECT_EQ(pasted[QStringLiteral("x-special/gnome-copied-files")], copiedFiles);
        EXPECT_EQ(pasted[QStringLiteral("text/plain")], text.toUtf8());
        EXPECT_EQ(host.primary->take(xterm.processID), text);
    }
}

// Files cut in a file manager. PCManFM takes the first read of its list of files cut for the
// paste that moves them and gives the clipboard up, so the stand-in does too: the history must
// take the files from the URI list and leave that list to the paste, and keep the files as a copy
// of them, which a later paste of the entry copies. Offered as PCManFM and pcmanfm-qt offer a
// cut, and as a cut with no URI list, whose files cannot be had without that list.
TEST_F(DesktopCaptureTest, ACutStaysForThePasteAndIsKeptAsACopy) {
    const char* const copiedFiles = "x-special/gnome-copied-files";
    struct Case {
        const char* name;
        QStringList offers;
        // The files the history keeps.
        int files;
    };
    const QByteArray first = "file:///home/ana/Cortado/informe%20final.pdf";
    const QByteArray second = "file:///home/ana/Cortado/canci%C3%B3n.ogg";
    const QByteArray cutList = "cut\n" + first + "\n" + second;
    const QByteArray paths = "/home/ana/Cortado/informe final.pdf\n/home/ana/Cortado/canción.ogg";
    const std::vector<Case> cases = {
        {"pcmanfm",
         {offer("text/uri-list", first + "\n" + second + '\0'), offer(copiedFiles, cutList + '\0'),
          offer("application/x-kde-cutselection", QByteArray("1\0", 2))},
         2},
        {"pcmanfmQt",
         {offer(copiedFiles, cutList + "\n"),
          offer("text/uri-list", first + "\r\n" + second + "\r\n"), offer("text/plain", paths),
          offer("application/x-kde-cutselection", "1")},
         2},
        {"noURIList",
         {offer(copiedFiles, cutList), offer("application/x-kde-cutselection", "1"),
          offer("UTF8_STRING", paths)},
         0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StandInOwner fileManager(
            QStringList{QStringLiteral("--yield-on"), QString::fromLatin1(copiedFiles)} +
            row.offers);
        copiedBy(fileManager);
        EXPECT_EQ(fileManager.served().count(QString::fromLatin1(copiedFiles)), 0u);

        ASSERT_FALSE(feature->store().items().isEmpty());
        const ClipboardItem item = feature->store().items().first();
        EXPECT_EQ(item.pasteboardTypes.size(), std::max(row.files, 1));
        EXPECT_EQ(item.text, QString::fromUtf8(paths));
        if (row.files > 0) {
            EXPECT_EQ(item.kind, ItemKind::files);
            EXPECT_EQ(feature->previewURLs(item.id).toList(),
                      QList<QUrl>({QUrl::fromEncoded(first), QUrl::fromEncoded(second)}));
        }

        // The paste finds the cut; the owner, taking it for the move, then gives the clipboard
        // up.
        std::map<QString, QByteArray> pasted = test::pastedElsewhere();
        EXPECT_EQ(pasted[QString::fromLatin1(copiedFiles)].left(cutList.size()), cutList);
        ASSERT_NO_FATAL_FAILURE(clipboardChanged());
        host.settle();
        seen = desktop->changeCount();

        pasted = chosenLater(item.id);
        EXPECT_EQ(pasted.count(QStringLiteral("application/x-kde-cutselection")), 0u);
        if (row.files > 0) {
            EXPECT_EQ(pasted[QString::fromLatin1(copiedFiles)], "copy\n" + first + "\n" + second);
        } else {
            EXPECT_EQ(pasted.count(QString::fromLatin1(copiedFiles)), 0u);
        }
    }
}

// Files cut in a file manager, in each form file managers tell a cut in, as each offers it: the
// entry chosen later offers nothing that says "cut", so the file manager pasting it copies the
// files, never moving them again from wherever the first paste left them.
TEST_F(DesktopCaptureTest, AKeptCutChosenLaterIsACopyInEveryFileManagersForm) {
    const QByteArray first = "file:///home/ana/Movido/informe%20final.pdf";
    const QByteArray second = "file:///home/ana/Movido/canci%C3%B3n.ogg";
    const QByteArray uris = first + "\n" + second;
    const QByteArray paths = "/home/ana/Movido/informe final.pdf\n/home/ana/Movido/canción.ogg";
    const QByteArray nautilusText = "x-special/nautilus-clipboard\ncut\n" + uris + "\n";
    struct Case {
        const char* name;
        QStringList offers;
        ItemKind kind;
        // What the entry chosen later offers in the formats that tell of a copy or a cut.
        std::map<QString, QByteArray> written;
    };
    const std::vector<Case> cases = {
        // libfm's mark, beside GNOME's list (pcmanfm-qt).
        {"libfm",
         {offer("x-special/gnome-copied-files", "cut\n" + uris + "\n"),
          offer("text/uri-list", first + "\r\n" + second + "\r\n"), offer("text/plain", uris),
          offer("application/x-kde-cutselection", "1")},
         ItemKind::files,
         {{u"x-special/gnome-copied-files"_s, "copy\n" + uris}}},
        // GNOME's list alone (Thunar).
        {"gnomeList",
         {offer("x-special/gnome-copied-files", "cut\n" + uris + "\r\n"),
          offer("UTF8_STRING", paths)},
         ItemKind::files,
         {{u"x-special/gnome-copied-files"_s, "copy\n" + uris}}},
        // GNOME's list beside a URI list (Nemo).
        {"gnomeListAndURIList",
         {offer("x-special/gnome-copied-files", "cut\n" + uris),
          offer("text/uri-list", first + "\r\n" + second + "\r\n"), offer("UTF8_STRING", paths)},
         ItemKind::files,
         {{u"x-special/gnome-copied-files"_s, "copy\n" + uris}}},
        // MATE's list (Caja).
        {"mateList",
         {offer("x-special/mate-copied-files", "cut\n" + uris),
          offer("text/uri-list", first + "\r\n" + second + "\r\n"), offer("UTF8_STRING", paths)},
         ItemKind::files,
         {{u"x-special/mate-copied-files"_s, "copy\n" + uris}}},
        // A cut told in text alone (Nautilus 3.30 to 42).
        {"nautilusText",
         {offer("UTF8_STRING", nautilusText)},
         ItemKind::text,
         {{u"text/plain"_s, "x-special/nautilus-clipboard\ncopy\n" + uris + "\n"}}},
        // KDE's mark beside a URI list (Dolphin).
        {"kdeMark",
         {offer("text/uri-list", first + "\r\n" + second + "\r\n"),
          offer("application/x-kde-cutselection", "1"), offer("text/plain", paths)},
         ItemKind::files,
         {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StandInOwner fileManager(row.offers);
        copiedBy(fileManager);
        ASSERT_FALSE(feature->store().items().isEmpty());
        const ClipboardItem item = feature->store().items().first();
        EXPECT_EQ(item.kind, row.kind);

        const std::map<QString, QByteArray> pasted = chosenLater(item.id);
        ASSERT_FALSE(pasted.empty());
        for (const auto& [format, bytes] : pasted) {
            SCOPED_TRACE(format.toStdString());
            EXPECT_FALSE(bytes.split('\n').contains("cut"));
            EXPECT_NE(format, u"application/x-kde-cutselection"_s);
        }
        for (const auto& [format, bytes] : row.written) {
            SCOPED_TRACE(format.toStdString());
            EXPECT_EQ(pasted.count(format) ? pasted.at(format) : QByteArray(), bytes);
        }
        if (row.kind == ItemKind::files) {
            EXPECT_EQ(pasted.count(u"text/uri-list"_s) ? pasted.at(u"text/uri-list"_s)
                                                       : QByteArray(),
                      first + "\r\n" + second + "\r\n");
        }
    }
}

// The display tells the program at once that another program took the clipboard: the copy
// reaches the history with virtual time standing still, without the half-second poll.
TEST_F(DesktopCaptureTest, ACopyIsLookedAtAsSoonAsTheDisplayTellsOfIt) {
    StandInOwner editor({offer("UTF8_STRING", "al instante")});
    ASSERT_TRUE(editor.isReady());
    EXPECT_TRUE(waitUntil(
        [&] {
            host.settle();
            return !feature->store().items().isEmpty() &&
                   feature->store().items().first().text == QStringLiteral("al instante");
        },
        captureDeadline));
}

TEST_F(DesktopCaptureTest, ACopyOverTheLimitCostsNoMoreThanTheLimit) {
    struct Case {
        const char* name;
        QStringList options;
    };
    // 60 MiB each of a picture and a page, sent in pieces of 256 KiB, with their text.
    const std::vector<Case> cases = {
        {"sizesAnnounced", {}},
        {"sizesNotAnnounced", {QStringLiteral("--hide-size")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const qint64 receivedBefore = desktop->selection()->receivedBytes();
        StandInOwner editor(row.options + QStringList{QStringLiteral("--chunk"),
                                                      QStringLiteral("262144"),
                                                      QStringLiteral("image/png=#62914560"),
                                                      QStringLiteral("text/html=#62914560"),
                                                      offer("UTF8_STRING", row.name)});
        copiedBy(editor);

        ASSERT_FALSE(feature->store().items().isEmpty());
        const ClipboardItem& item = feature->store().items().first();
        EXPECT_EQ(item.text, QString::fromLatin1(row.name));
        EXPECT_EQ(item.pasteboardTypes,
                  QList<QStringList>{{QStringLiteral("public.utf8-plain-text")}});
        EXPECT_LE(desktop->selection()->receivedBytes() - receivedBefore,
                  CapturePolicy::maximumBytes);
        qint64 sent = 0;
        for (const auto& [target, served] : editor.served()) {
            sent += served.bytes;
        }
        EXPECT_LE(sent, CapturePolicy::maximumBytes + 262144);
    }
}

// The processor time of the calling thread, in milliseconds.
double threadMilliseconds() {
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return double(spec.tv_sec) * 1000.0 + double(spec.tv_nsec) / 1e6;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The history as the program runs it: real timers, clock and threads, so that the main thread
// is free while other programs' copies are read and captured. What the main thread does, and
// how long it goes without answering, is measured on it.
//
// An owner that does not answer is waited for up to this long, so that a main thread that waited
// for it would go silent for seconds: far beyond what a busy machine's scheduling costs it.
constexpr X11Selection::TimeLimits patientLimits{20'000};
struct LiveDesktopCaptureTest : ::testing::Test {
    test::MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::shared_ptr<QtPasteboard> desktop;
    std::unique_ptr<ClipboardHistoryFeature> feature;

    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        tuneMemoryAllocator();
        desktop = std::make_shared<QtPasteboard>(patientLimits);
        ASSERT_NE(desktop->selection(), nullptr);
        start(liveHosts());
    }

    ClipboardHistoryHosts liveHosts() {
        ClipboardHistoryHosts hosts = host.hosts();
        hosts.pasteboard = desktop;
        hosts.scheduler = std::make_shared<QtScheduler>();
        hosts.clock = std::make_shared<SystemClock>();
        hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
        return hosts;
    }

    void start(const ClipboardHistoryHosts& hosts) {
        feature.reset();
        feature = std::make_unique<ClipboardHistoryFeature>(
            preferences, ClipboardHistoryEnvironment::live(hosts), [](const QUuid&) {});
        ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
    }

    bool holds(const QString& text) const {
        for (const ClipboardItem& item : feature->store().items()) {
            if (item.text == text) {
                return true;
            }
        }
        return false;
    }

    // Serves the program's event loop for `seconds` and tells the longest the main thread went
    // without answering a timer due every 10 ms.
    double longestSilence(double seconds, const std::function<bool()>& until = {}) {
        double longest = 0.0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, double(now - last) / 1000.0);
            last = now;
        });
        tick.start(10);
        waitUntil([&] { return until && until(); }, seconds);
        // The work that made `until` true may have come after the last tick.
        return std::max(longest, double(clock.elapsed() - last) / 1000.0);
    }
};

// Wall-clock silences on a machine shared with other tests and, here, sanitizers: the fault
// this catches (a main thread waiting for the owner) costs it three seconds or more each time,
// a busy machine's scheduling a small part of that.
constexpr double silenceBound = 1.5;

TEST_F(LiveDesktopCaptureTest, AnOwnerThatNeverAnswersHoldsUpNothingAndTheNextCopyIsKept) {
    StandInOwner stuck(
        {QStringLiteral("--stall"), QStringLiteral("TARGETS"), offer("UTF8_STRING", "nunca")});
    ASSERT_TRUE(stuck.isReady());
    const double silence = longestSilence(3.0);
    std::printf("an owner that never answers: the main thread went at most %.0f ms without "
                "answering\n",
                silence * 1e3);
    EXPECT_LT(silence, silenceBound);
    EXPECT_GE(stuck.served().at(QStringLiteral("TARGETS")).requests, 1);

    StandInOwner next({offer("UTF8_STRING", "la siguiente")});
    ASSERT_TRUE(next.isReady());
    EXPECT_TRUE(waitUntil([&] { return holds(QStringLiteral("la siguiente")); }, captureDeadline));
    EXPECT_FALSE(holds(QStringLiteral("nunca")));
}

// The program quits while an owner keeps it waiting for a read: the history goes, then the
// desktop clipboard with its last hold, on the main thread, which cuts the read short. A read
// that held the clipboard itself ended it on the reader's own thread once its owner answered
// or its time ran out, and the program aborted there, unable to wait for that very thread.
TEST_F(LiveDesktopCaptureTest, AQuitWhileAnOwnerIsReadEndsTheClipboardAtOnce) {
    StandInOwner stuck(
        {QStringLiteral("--stall"), QStringLiteral("TARGETS"), offer("UTF8_STRING", "a medias")});
    ASSERT_TRUE(stuck.isReady());
    ASSERT_TRUE(waitUntil([&] {
        return feature->monitor()->isReading() &&
               stuck.served()[QStringLiteral("TARGETS")].requests >= 1;
    }));
    const std::weak_ptr<QtPasteboard> clipboard = desktop;
    QElapsedTimer quit;
    quit.start();
    feature.reset();
    desktop.reset();
    EXPECT_TRUE(clipboard.expired()) << "the read under way still holds the clipboard";
    // Well within the 20 s the owner would have been waited for, however busy the machine.
    EXPECT_LT(quit.elapsed(), 10'000);
}

TEST_F(LiveDesktopCaptureTest, AnOwnerThatAnswersSlowlyAndCopiesAgainTwiceASecondHoldsUpNothing) {
    StandInOwner churning({QStringLiteral("--delay"), QStringLiteral("5000"),
                           QStringLiteral("--retake"), QStringLiteral("3000"),
                           offer("UTF8_STRING", "lento"), offer("text/html", "<b>lento</b>")});
    ASSERT_TRUE(churning.isReady());
    const double silence = longestSilence(8.0);
    std::printf("an owner answering in 5 s and copying again every 3 s: the main thread went "
                "at most %.0f ms without answering\n",
                silence * 1e3);
    EXPECT_LT(silence, silenceBound);
    // Each of its copies was replaced before its answer came: none is kept half read.
    EXPECT_FALSE(holds(QStringLiteral("lento")));
    churning.quit();

    StandInOwner next({offer("UTF8_STRING", "después")});
    ASSERT_TRUE(next.isReady());
    EXPECT_TRUE(waitUntil([&] { return holds(QStringLiteral("después")); }, captureDeadline));
}

// A file manager's copy of 100,000 files (a list of 4.5 MB, offered as both lists and as text),
// with the history on disk as the program keeps it: taking the copy and choosing it leave the
// main thread free, and it is kept in a few files of about the lists' size, not one per file.
TEST_F(LiveDesktopCaptureTest, AHundredThousandFilesAreKeptInAFewFilesAndNeverHoldTheMainThread) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    ClipboardHistoryHosts hosts = liveHosts();
    hosts.files = std::make_shared<PosixFileSystem>();
    hosts.directories = std::make_shared<MemoryAppDirectories>(directory.path(), directory.path());
    ASSERT_NO_FATAL_FAILURE(start(hosts));
    const QString root = ClipboardHistoryEnvironment::live(hosts).rootDirectory;

    constexpr int count = 100'000;
    const QByteArray list = fileList(count);
    QTemporaryFile uriList;
    QTemporaryFile copiedFiles;
    ASSERT_TRUE(uriList.open() && uriList.write(list) == list.size() && uriList.flush());
    const QByteArray copied = "copy\n" + list;
    ASSERT_TRUE(copiedFiles.open() && copiedFiles.write(copied) == copied.size() &&
                copiedFiles.flush());
    StandInOwner fileManager(
        {QStringLiteral("--wait"), QStringLiteral("1500"),
         QStringLiteral("text/uri-list=@") + uriList.fileName(),
         QStringLiteral("x-special/gnome-copied-files=@") + copiedFiles.fileName(),
         offer("UTF8_STRING", "informe-0.pdf")});
    ASSERT_TRUE(fileManager.isReady());
    const double taking =
        longestSilence(captureDeadline, [&] { return !feature->store().items().isEmpty(); });
    ASSERT_EQ(feature->store().items().size(), 1);
    const ClipboardItem item = feature->store().items().first();
    EXPECT_EQ(item.detail, ItemDetail::fileCount(count));

    // Once the index naming it is saved.
    const QString itemFolder =
        root + u"/items/"_s + QString::fromLatin1(HistoryCoding::uuidText(item.id));
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile index(root + u"/index.json"_s);
            return index.open(QIODevice::ReadOnly) &&
                   index.readAll().contains(HistoryCoding::uuidText(item.id));
        },
        captureDeadline));
    qint64 bytes = 0;
    int files = 0;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
        ++files;
    }
    const int payloadFiles = static_cast<int>(QDir(itemFolder).entryList(QDir::Files).size());
    std::printf("%d files: %d files and %.1f MB on disk (%d payload files), for lists of %.1f "
                "MB; the main thread went at most %.0f ms without answering while it was taken\n",
                count, files, double(bytes) / 1e6, payloadFiles, double(list.size()) / 1e6,
                taking * 1e3);
    // The first file with the copy's text and the file manager's own list, then the other
    // files in one list; and the index.
    EXPECT_EQ(payloadFiles, 4);
    EXPECT_LT(bytes, 4 * list.size());
    EXPECT_LT(taking, silenceBound);

    std::optional<ChooseOutcome> outcome;
    QElapsedTimer call;
    call.start();
    feature->choose({item.id}, false, false, std::nullopt,
                    [&](ChooseOutcome answer) { outcome = answer; });
    const double calling = double(call.elapsed()) / 1000.0;
    const double choosing =
        std::max(calling, longestSilence(captureDeadline, [&] { return outcome.has_value(); }));
    std::printf("choosing it: the main thread went at most %.0f ms without answering\n",
                choosing * 1e3);
    EXPECT_EQ(outcome, ChooseOutcome::copied);
    EXPECT_LT(choosing, silenceBound);
    fileManager.quit();
    std::map<QString, QByteArray> pasted = test::pastedElsewhere();
    EXPECT_EQ(pasted[QStringLiteral("text/uri-list")], list);
    EXPECT_EQ(pasted[QStringLiteral("x-special/gnome-copied-files")],
              "copy\n" + QByteArray(list).replace("\r\n", "\n").chopped(1));
}

TEST_F(LiveDesktopCaptureTest, ALargeCopyCostsTheMainThreadLittle) {
    struct Case {
        const char* name;
        QStringList offers;
    };
    // 50 MB of text in pieces, and a 4,000 by 4,000 picture.
    QImage picture(4000, 4000, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTemporaryFile file;
    ASSERT_TRUE(file.open() && file.write(png) == png.size() && file.flush());
    const std::vector<Case> cases = {
        {"text50MB",
         {QStringLiteral("--chunk"), QStringLiteral("1048576"),
          QStringLiteral("UTF8_STRING=#52428000")}},
        {"picture4000", {QStringLiteral("image/png=@") + file.fileName()}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const qsizetype before = feature->store().items().size();
        // The owner takes the clipboard a moment after it has started: what is measured is the
        // history taking the copy, not the test starting a process.
        StandInOwner owner(row.offers +
                           QStringList{QStringLiteral("--wait"), QStringLiteral("1500")});
        ASSERT_TRUE(owner.isReady());
        // Served without a tick: the main thread wakes for the program's own work alone.
        const double start = threadMilliseconds();
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.start(static_cast<int>(captureDeadline * 1000));
        while (feature->store().items().size() == before && timeout.isActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double spent = threadMilliseconds() - start;
        ASSERT_GT(feature->store().items().size(), before);
        owner.quit();
        std::printf("%s: %.1f ms of the main thread from the copy to its entry\n", row.name, spent);
        EXPECT_LT(spent, sanitized ? 200.0 : 50.0);
    }
}

struct WithheldCase {
    const char* name;
    bool paused;
    bool ignorePrivate;
    const char* marker;
    QByteArray markerData;
};

class DesktopWithheldTest : public DesktopCaptureTest,
                            public ::testing::WithParamInterface<WithheldCase> {};

TEST_P(DesktopWithheldTest, IsNotReadBeyondItsTypesAndMarkers) {
    feature->setPaused(GetParam().paused);
    feature->update([](ClipboardHistorySettings& settings) {
        settings.ignorePrivate = GetParam().ignorePrivate;
    });
    StandInOwner owner({offerFromFile("text/uri-list", fileList(1000)),
                        offer("UTF8_STRING", "secreto"),
                        offer(GetParam().marker, GetParam().markerData)});
    copiedBy(owner);

    EXPECT_TRUE(feature->store().items().isEmpty());
    std::map<QString, StandInOwner::Served> served = owner.served();
    served.erase(QStringLiteral("TARGETS"));
    served.erase(QStringLiteral("x-kde-passwordManagerHint"));
    for (const auto& [target, count] : served) {
        ADD_FAILURE() << "read " << target.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Withheld, DesktopWithheldTest,
    ::testing::Values(WithheldCase{"paused", true, false, "text/html", "<p>"},
                      WithheldCase{"concealed", false, true, "x-kde-passwordManagerHint", "secret"},
                      WithheldCase{"transient", false, false, "org.nspasteboard.TransientType", ""},
                      WithheldCase{"autoGenerated", false, false,
                                   "org.nspasteboard.AutoGeneratedType", ""}),
    test::CaseName());

} // namespace
} // namespace vellomira
