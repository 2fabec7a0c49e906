#include "Host/Desktop/DesktopTest.h"
#include "Host/Linux/QtPasteboard.h"

#include <QProcess>
#include <map>

namespace vellomira {
namespace {

using test::serveEvents;
using test::waitUntil;

// How long another program may take to start and answer: a sanitizer build of this very
// program on a busy machine takes seconds. A program that answers ends the wait at once.
constexpr double otherProgramTime = 30.0;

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
        ready_ = process_.waitForStarted() &&
                 waitUntil([&] { return process_.canReadLine() || !process_.isOpen(); },
                           otherProgramTime) &&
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

// What another program that pastes now finds on the clipboard: each format and its data.
std::map<QString, QByteArray> pastedElsewhere() {
    QProcess reader;
    reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--clipboard-reader")});
    // This program must go on answering the reader's requests while it waits.
    waitUntil([&] { return reader.state() == QProcess::NotRunning; }, otherProgramTime);
    std::map<QString, QByteArray> formats;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0) {
            formats[QString::fromUtf8(line.left(space))] = QByteArray::fromHex(line.mid(space + 1));
        }
    }
    return formats;
}

TEST(QtPasteboardTest, AnotherProgramsCopyIsCountedAndReadInStoredTypes) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
    const qint64 before = pasteboard.changeCount();
    OtherProgram other({{"text/plain", "hunter2"},
                        {"x-kde-passwordManagerHint", "secret"},
                        {"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"}});
    ASSERT_TRUE(other.isReady());
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));

    const qint64 count = pasteboard.changeCount();
    const std::vector<QStringList> types = pasteboard.itemTypes();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_TRUE(types[0].contains(QStringLiteral("public.utf8-plain-text")));
    EXPECT_TRUE(types[0].contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(types[1], QStringList{QStringLiteral("public.file-url")});
    EXPECT_EQ(pasteboard.data(count, 0, QStringLiteral("public.utf8-plain-text")),
              QByteArray("hunter2"));
    EXPECT_EQ(pasteboard.data(count, 0, QStringLiteral("org.nspasteboard.ConcealedType")),
              QByteArray());
    EXPECT_EQ(pasteboard.data(count, 1, QStringLiteral("public.file-url")),
              QByteArray("file:///tmp/b"));
    EXPECT_FALSE(pasteboard.data(count - 1, 0, QStringLiteral("public.utf8-plain-text")));

    // The owner quits: its copy is gone, and reads made for it give nothing.
    other.quit();
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != count; }));
    EXPECT_FALSE(pasteboard.data(count, 0, QStringLiteral("public.utf8-plain-text")));
}

TEST(QtPasteboardTest, OwnWritesAreCountedOnceAndPasteElsewhere) {
    SKIP_WITHOUT_DISPLAY();
    QtPasteboard pasteboard;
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
    EXPECT_EQ(pasteboard.data(written, 0, QStringLiteral("public.utf8-plain-text")),
              QByteArray("copied"));
}

} // namespace
} // namespace vellomira
