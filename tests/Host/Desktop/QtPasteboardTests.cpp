#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/PastedElsewhere.h"
#include "Host/Desktop/StandInOwner.h"
#include "Host/Linux/QtPasteboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <type_traits>
#include <xcb/xcb.h>

namespace vellomira {
namespace {

using test::pastedElsewhere;
using test::serveEvents;
using test::StandInOwner;
using test::waitUntil;
constexpr auto offer = &StandInOwner::offer;
using Outcome = Pasteboard::Read::Outcome;

// Seconds another program may take to start and answer.
constexpr double programStart = 30.0;

const QString plainText = QStringLiteral("public.utf8-plain-text");
const QString png = QStringLiteral("public.png");

// Another program that owns the clipboard while the object lives.
class OtherProgram {
public:
    explicit OtherProgram(const std::vector<std::pair<const char*, QByteArray>>& formats) {
        QStringList arguments{QStringLiteral("--clipboard-owner")};
        for (const auto& [format, data] : formats) {
            arguments.append(QString::fromLatin1(format) + QLatin1Char('=') +
                             QString::fromLatin1(data.toHex()));
        }
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        ready_ =
            process_.waitForStarted() &&
            waitUntil([&] { return process_.canReadLine() || !process_.isOpen(); }, programStart) &&
            process_.readLine() == "ready\n";
    }
    ~OtherProgram() { quit(); }

    bool isReady() const { return ready_; }
    void quit() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            waitUntil([&] { return process_.state() == QProcess::NotRunning; });
        }
    }

private:
    QProcess process_;
    bool ready_ = false;
};

// The pasteboard's reads, each made on its reader as the program makes them and waited for
// here, the main thread serving events meanwhile.
class Reads {
public:
    explicit Reads(QtPasteboard& pasteboard) : pasteboard_(pasteboard) {}

    QStringList types(qint64 count) {
        return made([&] { return pasteboard_.types(count); });
    }
    std::vector<QStringList> itemTypes(qint64 count, qint64 limit) {
        return made([&] { return pasteboard_.itemTypes(count, limit); });
    }
    Pasteboard::Read data(qint64 count, int item, const QString& type, qint64 limit) {
        return made([&] { return pasteboard_.data(count, item, type, limit); });
    }

private:
    template <typename Read>
    std::invoke_result_t<Read> made(Read read) {
        std::invoke_result_t<Read> result{};
        bool done = false;
        pasteboard_.read([&] { result = read(); }, [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }, programStart));
        return result;
    }

    QtPasteboard& pasteboard_;
};

TEST(QtPasteboardTest, AnotherProgramsCopyIsCountedAndReadInStoredTypes) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    Reads reads(pasteboard);
    const qint64 before = pasteboard.changeCount();
    OtherProgram other({{"text/plain", "hunter2"},
                        {"x-kde-passwordManagerHint", "secret"},
                        {"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"}});
    ASSERT_TRUE(other.isReady());
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));

    const qint64 count = pasteboard.changeCount();
    const std::vector<QStringList> types = reads.itemTypes(count, 1 << 20);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_TRUE(types[0].contains(QStringLiteral("public.utf8-plain-text")));
    EXPECT_TRUE(types[0].contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(types[1], QStringList{QStringLiteral("public.file-url")});
    EXPECT_EQ(reads.data(count, 0, plainText, 100).bytes, QByteArray("hunter2"));
    const Pasteboard::Read marker =
        reads.data(count, 0, QStringLiteral("org.nspasteboard.ConcealedType"), 100);
    EXPECT_EQ(marker.outcome, Outcome::data);
    EXPECT_EQ(marker.bytes, QByteArray());
    EXPECT_EQ(reads.data(count, 1, QStringLiteral("public.file-url"), 100).bytes,
              QByteArray("file:///tmp/b"));
    EXPECT_EQ(reads.data(count - 1, 0, plainText, 100).outcome, Outcome::none);

    // The owner quits: its copy is gone, and reads made for it give nothing.
    other.quit();
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != count; }));
    EXPECT_EQ(reads.data(count, 0, plainText, 100).outcome, Outcome::none);
}

TEST(QtPasteboardTest, OwnWritesAreCountedOnceAndPasteElsewhere) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    Reads reads(pasteboard);
    const qint64 before = pasteboard.changeCount();
    pasteboard.clearContents();
    ASSERT_TRUE(
        pasteboard.writeItems({{{QStringLiteral("public.utf8-plain-text"), "copied"},
                                {QStringLiteral("org.nspasteboard.source"), "app.vellomira"},
                                {QStringLiteral("org.nspasteboard.ConcealedType"), ""}}}));
    const qint64 written = pasteboard.changeCount();
    EXPECT_GT(written, before);

    std::map<QString, QByteArray> elsewhere = pastedElsewhere();
    EXPECT_EQ(elsewhere[QStringLiteral("text/plain")], QByteArray("copied"));
    EXPECT_EQ(elsewhere[QStringLiteral("x-kde-passwordManagerHint")], QByteArray("secret"));
    EXPECT_EQ(elsewhere[QStringLiteral("org.nspasteboard.source")], QByteArray("app.vellomira"));
    EXPECT_TRUE(elsewhere.contains(QStringLiteral("org.nspasteboard.ConcealedType")));

    // The display's later confirmation of the write is not a new change.
    serveEvents(0.3);
    EXPECT_EQ(pasteboard.changeCount(), written);
    EXPECT_EQ(reads.data(written, 0, plainText, 100).bytes, QByteArray("copied"));
}

// A long list of files is made ready on another thread; the main thread only hands it over.
TEST(QtPasteboardTest, AWritePreparedOnAnotherThreadPastesElsewhere) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    QByteArray list;
    for (int i = 0; i < 1000; ++i) {
        list += (i > 0 ? "\n" : "") + ("file:///tmp/informe-" + QByteArray::number(i) + ".pdf");
    }
    const qint64 before = pasteboard.changeCount();
    std::shared_ptr<const Pasteboard::Prepared> prepared;
    std::thread([&] {
        prepared = pasteboard.prepare({{{QStringLiteral("app.vellomira.file-url-list"), list}}});
    }).join();
    EXPECT_EQ(pasteboard.changeCount(), before);
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.writePrepared(prepared));
    std::map<QString, QByteArray> elsewhere = pastedElsewhere();
    EXPECT_EQ(elsewhere[QStringLiteral("text/uri-list")],
              QByteArray(list).replace("\n", "\r\n") + "\r\n");
    EXPECT_FALSE(pasteboard.writePrepared(nullptr));
}

// Starts an owner and waits until the pasteboard has seen its copy.
bool copyBy(StandInOwner& owner, const QtPasteboard& pasteboard, qint64 before) {
    return owner.isReady() && waitUntil([&] { return pasteboard.changeCount() != before; });
}

TEST(QtPasteboardX11Test, TypesAreToldFromTheTargetsAndTheHintAlone) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    Reads reads(pasteboard);
    ASSERT_NE(pasteboard.selection(), nullptr);
    StandInOwner owner({offer("text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"),
                        offer("UTF8_STRING", "a\nb"), offer("x-kde-passwordManagerHint", "secret"),
                        offer("org.nspasteboard.TransientType", "")});
    ASSERT_TRUE(copyBy(owner, pasteboard, 0));

    EXPECT_EQ(reads.types(pasteboard.changeCount()),
              QStringList({QStringLiteral("public.url"), plainText,
                           QStringLiteral("org.nspasteboard.ConcealedType"),
                           QStringLiteral("org.nspasteboard.TransientType")}));
    const auto served = owner.served();
    EXPECT_EQ(served.size(), 2u);
    EXPECT_EQ(served.at(QStringLiteral("TARGETS")).requests, 1);
    EXPECT_EQ(served.at(QStringLiteral("x-kde-passwordManagerHint")).requests, 1);
}

TEST(QtPasteboardX11Test, AListOfManyFilesIsTakenOnce) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    Reads reads(pasteboard);
    QByteArray list;
    for (int i = 0; i < 2000; ++i) {
        list += "file:///home/ana/f" + QByteArray::number(i) + "\r\n";
    }
    StandInOwner owner({QStringLiteral("--chunk"), QStringLiteral("4096"),
                        offer("text/uri-list", list), offer("UTF8_STRING", "f0")});
    ASSERT_TRUE(copyBy(owner, pasteboard, 0));
    const qint64 count = pasteboard.changeCount();

    const std::vector<QStringList> items = reads.itemTypes(count, 1 << 20);
    ASSERT_EQ(items.size(), 2000u);
    EXPECT_EQ(items[0], QStringList({QStringLiteral("public.file-url"), plainText}));
    for (int i = 0; i < 2000; ++i) {
        const Pasteboard::Read read = reads.data(count, i, QStringLiteral("public.file-url"), 100);
        ASSERT_EQ(read.outcome, Outcome::data);
        ASSERT_EQ(read.bytes, "file:///home/ana/f" + QByteArray::number(i));
    }
    EXPECT_EQ(reads.data(count, 0, plainText, 100).bytes, QByteArray("f0"));
    const auto served = owner.served();
    EXPECT_EQ(served.at(QStringLiteral("text/uri-list")).requests, 1);
    EXPECT_EQ(served.at(QStringLiteral("UTF8_STRING")).requests, 1);
}

TEST(QtPasteboardX11Test, DataSentInPiecesArrivesWhole) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    Reads reads(pasteboard);
    QByteArray picture(10'000, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    StandInOwner owner(
        {QStringLiteral("--chunk"), QStringLiteral("999"), offer("image/png", picture)});
    ASSERT_TRUE(copyBy(owner, pasteboard, 0));
    const qint64 count = pasteboard.changeCount();

    ASSERT_EQ(reads.itemTypes(count, 1 << 20), std::vector<QStringList>{{png}});
    EXPECT_EQ(reads.data(count, 0, png, 10'000).bytes, picture);
    EXPECT_EQ(reads.data(count, 0, png, 9'999).outcome, Outcome::tooLarge);
}

TEST(QtPasteboardX11Test, ACopySentSlowlyArrivesWholeWhileItsOwnerKeepsSending) {
    SKIP_WITHOUT_DISPLAY();
    // 32 pieces, each sent a fifth of a second after it is asked for: six seconds and more in
    // all, as a large copy takes on a busy machine, yet never a long silence.
    QtPasteboard pasteboard(X11Selection::TimeLimits{5000});
    Reads reads(pasteboard);
    const QByteArray picture(32 * 1000, 'p');
    StandInOwner owner({QStringLiteral("--chunk"), QStringLiteral("1000"), QStringLiteral("--pace"),
                        QStringLiteral("200"), offer("image/png", picture)});
    ASSERT_TRUE(copyBy(owner, pasteboard, 0));
    const qint64 count = pasteboard.changeCount();

    ASSERT_EQ(reads.itemTypes(count, 1 << 20), std::vector<QStringList>{{png}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(reads.data(count, 0, png, 1 << 20).bytes, picture);
    EXPECT_GE(clock.elapsed(), 6000);
}

TEST(QtPasteboardX11Test, AReadOverItsLimitCostsNoMoreThanTheLimit) {
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* name;
        QStringList options;
        // What may come from the display before the read gives up: the size where it is told,
        // the pieces that fit where it is not.
        qint64 mostReceived;
        // What the owner may have sent: all of it, where it sends it whole before the size can
        // be known.
        qint64 mostSent;
    };
    const qint64 limit = 100'000;
    const std::vector<Case> cases = {
        {"wholeAndToldBySize",
         {QStringLiteral("--chunk"), QStringLiteral("2000000")},
         4,
         1'000'000},
        {"inPiecesWithTheSizeAnnounced",
         {QStringLiteral("--chunk"), QStringLiteral("65536")},
         4,
         0},
        {"inPiecesWithoutTheSize",
         {QStringLiteral("--chunk"), QStringLiteral("65536"), QStringLiteral("--hide-size")},
         limit,
         limit + 65536},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QtPasteboard pasteboard;
        Reads reads(pasteboard);
        StandInOwner owner(row.options + QStringList{QStringLiteral("image/png=#1000000"),
                                                     offer("UTF8_STRING", "pie")});
        ASSERT_TRUE(copyBy(owner, pasteboard, 0));
        const qint64 count = pasteboard.changeCount();
        ASSERT_EQ(reads.itemTypes(count, limit).size(), 1u);

        const qint64 before = pasteboard.selection()->receivedBytes();
        EXPECT_EQ(reads.data(count, 0, png, limit).outcome, Outcome::tooLarge);
        EXPECT_LE(pasteboard.selection()->receivedBytes() - before, row.mostReceived);
        // Abandoning it leaves the next read of the copy undisturbed.
        EXPECT_EQ(reads.data(count, 0, plainText, limit).bytes, QByteArray("pie"));
        serveEvents(0.1);
        EXPECT_LE(owner.served().at(QStringLiteral("image/png")).bytes, row.mostSent);
        EXPECT_EQ(pasteboard.changeCount(), count);
    }
}

TEST(QtPasteboardX11Test, AStuckOwnerCostsOneWaitForTheWholeCopy) {
    SKIP_WITHOUT_DISPLAY();
    const X11Selection::TimeLimits limits{3000};
    QtPasteboard pasteboard(limits);
    Reads reads(pasteboard);
    StandInOwner stuck({QStringLiteral("--stall"), QStringLiteral("image/png"),
                        offer("image/png", "png"), offer("text/html", "<p>")});
    ASSERT_TRUE(copyBy(stuck, pasteboard, 0));
    const qint64 count = pasteboard.changeCount();
    ASSERT_EQ(reads.itemTypes(count, 1000).size(), 1u);

    // The first read waits out the limit; the next is not asked of the owner at all, so it
    // comes back well within a second wait, however busy the machine.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(reads.data(count, 0, png, 1000).outcome, Outcome::failed);
    EXPECT_GE(clock.elapsed(), limits.answerMs);
    clock.restart();
    EXPECT_EQ(reads.data(count, 0, QStringLiteral("public.html"), 1000).outcome, Outcome::failed);
    EXPECT_LT(clock.elapsed(), limits.answerMs / 2);
    EXPECT_FALSE(stuck.served().contains(QStringLiteral("text/html")));

    // The next copy, from a program that answers, reads as usual.
    StandInOwner next({offer("text/html", "<b>")});
    ASSERT_TRUE(copyBy(next, pasteboard, count));
    ASSERT_EQ(reads.itemTypes(pasteboard.changeCount(), 1000).size(), 1u);
    EXPECT_EQ(reads.data(pasteboard.changeCount(), 0, QStringLiteral("public.html"), 1000).bytes,
              QByteArray("<b>"));
}

TEST(QtPasteboardX11Test, AReadGivesUpAsSoonAsAnotherCopyReplacesIt) {
    SKIP_WITHOUT_DISPLAY();
    // An owner that answers after two minutes, and a limit far beyond that: only the
    // replacement can end the wait before then.
    QtPasteboard pasteboard(X11Selection::TimeLimits{240'000});
    Reads reads(pasteboard);
    StandInOwner slow(
        {QStringLiteral("--delay"), QStringLiteral("120000"), offer("UTF8_STRING", "lento")});
    ASSERT_TRUE(copyBy(slow, pasteboard, 0));
    const qint64 count = pasteboard.changeCount();

    // The read waits on the reader; the main thread goes on, and another program copies.
    bool done = false;
    Pasteboard::Read result;
    pasteboard.read([&] { result = pasteboard.data(count, 0, plainText, 100); },
                    [&] { done = true; });
    EXPECT_FALSE(done);
    StandInOwner quick({offer("UTF8_STRING", "rapido")});
    ASSERT_TRUE(quick.isReady());
    ASSERT_TRUE(waitUntil([&] { return done; }, 60.0));
    EXPECT_EQ(result.outcome, Outcome::none);

    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != count; }));
    EXPECT_EQ(reads.data(pasteboard.changeCount(), 0, plainText, 100).bytes, QByteArray("rapido"));
}

TEST(QtPasteboardX11Test, ACopyWhoseOwnerLeavesMidReadGivesNothingMore) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    Reads reads(pasteboard);
    StandInOwner owner({QStringLiteral("--quit-on"), QStringLiteral("image/png"),
                        offer("UTF8_STRING", "x"), offer("image/png", "png")});
    ASSERT_TRUE(copyBy(owner, pasteboard, 0));
    const qint64 count = pasteboard.changeCount();
    ASSERT_EQ(reads.itemTypes(count, 1000).size(), 1u);

    EXPECT_EQ(reads.data(count, 0, plainText, 1000).bytes, QByteArray("x"));
    EXPECT_EQ(reads.data(count, 0, png, 1000).outcome, Outcome::none);
    EXPECT_TRUE(waitUntil([&] { return pasteboard.changeCount() != count; }));
    EXPECT_EQ(reads.data(count, 0, plainText, 1000).outcome, Outcome::none);
}

// Takes the clipboard from a connection of the test's own, each claim dated by the display as
// owners date theirs, and made by the time claim() returns. It answers no reads.
class DatedClaims {
public:
    DatedClaims() : c_(xcb_connect(nullptr, nullptr)) {
        window_ = xcb_generate_id(c_);
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_,
                          xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 9, "CLIPBOARD"), nullptr);
        clipboard_ = atom != nullptr ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    ~DatedClaims() { xcb_disconnect(c_); }
    DatedClaims(const DatedClaims&) = delete;
    DatedClaims& operator=(const DatedClaims&) = delete;

    // The display's time now.
    xcb_timestamp_t now() {
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(c_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const bool dated = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time =
                dated ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (dated) {
                return time;
            }
        }
        return XCB_CURRENT_TIME;
    }
    void claim() {
        xcb_set_selection_owner(c_, window_, clipboard_, now());
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
};

// Qt learns of other programs' copies from the pasteboard alone, gathered as the pasteboard
// gathers them: what it keeps of a copy (the formats it offered) is renewed, and an owner that
// takes the clipboard over and over wakes it only now and then.
TEST(QtPasteboardX11Test, QtIsToldOfOtherProgramsCopiesGathered) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    ASSERT_NE(pasteboard.selection(), nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();
    {
        const qint64 start = pasteboard.changeCount();
        StandInOwner picture({offer("image/png", "\x89PNG")});
        ASSERT_TRUE(copyBy(picture, pasteboard, start));
        ASSERT_TRUE(waitUntil([&] { return !clipboard->mimeData()->formats().isEmpty(); }));
        EXPECT_FALSE(clipboard->mimeData()->hasText());
        const qint64 count = pasteboard.changeCount();
        StandInOwner text({offer("UTF8_STRING", "texto nuevo")});
        ASSERT_TRUE(copyBy(text, pasteboard, count));
        EXPECT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("texto nuevo"); }))
            << "Qt still offers " << clipboard->mimeData()->formats().join(u' ').toStdString();
    }

    int told = 0;
    QObject context;
    QObject::connect(clipboard, &QClipboard::changed, &context,
                     [&](QClipboard::Mode mode) { told += mode == QClipboard::Clipboard ? 1 : 0; });
    const qint64 before = pasteboard.changeCount();
    DatedClaims claims;
    constexpr int claimsMade = 200;
    for (int i = 0; i < claimsMade; ++i) {
        claims.claim();
    }
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before && told > 0; }));
    serveEvents(0.5);
    EXPECT_LT(told, claimsMade / 2);
}

// Qt dates its claim of the clipboard with the last time it was told. A copy made by another
// program that Qt was not told of yet (nothing was served since) dates after that, and the
// display refuses a claim dated before the last change: the program's write still owns the
// clipboard.
TEST(QtPasteboardX11Test, AWriteRightAfterAnotherProgramsCopyOwnsTheClipboard) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    DatedClaims claims;
    serveEvents(0.1);
    // Later than anything Qt was told of: the display counts time in milliseconds.
    const xcb_timestamp_t served = claims.now();
    while (claims.now() == served) {
    }
    claims.claim();

    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.writeItems({{{plainText, "elegido"}}}));
    EXPECT_EQ(pastedElsewhere()[QStringLiteral("text/plain")], QByteArray("elegido"));
}

} // namespace
} // namespace vellomira
