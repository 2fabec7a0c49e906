#include "Host/Linux/PulseUndoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira::test {
namespace {

const QByteArray lines = "stream 7 1 speakers 2 32768 65536\n"
                         "held 7 4321 6170702e6964 1 0.25 2 20643 41285\n"
                         "entry 73696e6b2d696e707574 0 - 2 1 65536 2 32768\n"
                         "scaled 73696e6b2d696e707574 0.629960525 0 2 41285 65536 20643 32768\n"
                         "entry 6576656e74\n"
                         "module 25\n";

TEST(PulseUndoFileTest, KeepsTheGuardsListBetweenAHeaderAndAnEnd) {
    const QByteArray content = PulseUndoFile::content("4242 987654", "server 3141592\n" + lines);
    EXPECT_EQ(content,
              "vellomira-sound-undo 2\nowner 4242 987654\nserver 3141592\n" + lines + "end\n");
    const auto kept = PulseUndoFile::parse(content);
    ASSERT_TRUE(kept);
    PulseUndoFile::Kept expected;
    expected.owner = "4242 987654";
    expected.server = 3141592u;
    expected.modules = {25};
    expected.streams = {
        {7, true, "speakers", {32768, 65536}, 4321, "app.id", true, 0.25f, {20643, 41285}}};
    expected.entries = {
        {"event", std::nullopt, std::nullopt},
        {"sink-input", PulseUndoFile::Entry::Saved{false, {}, {{1, 65536}, {2, 32768}}},
         PulseUndoFile::Entry::Scaled{0.629960525f, false, {41285, 20643}, {65536, 32768}}},
    };
    EXPECT_EQ(*kept, expected);
}

TEST(PulseUndoFileTest, RefusesWhatIsDamagedOrNotOfItsForm) {
    const QByteArray head = "vellomira-sound-undo 2\nowner 4242 987654\n";
    const QByteArray stream = "stream 7 0 - 1 65536\n";
    // Made-up names, each once, beyond what the mixer can have adjusted.
    QByteArray names;
    for (int i = 0; i <= PulseUndoFile::maximumItems; ++i) {
        names += "entry " + QByteArray::number(i).toHex() + '\n';
    }
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"empty", ""},
        {"the first version, whose lines say nothing of whose they were",
         "vellomira-sound-undo 1\nowner 4242 987654\nend\n"},
        {"no owner", "vellomira-sound-undo 2\nend\n"},
        {"an owner without a start", "vellomira-sound-undo 2\nowner 4242\nend\n"},
        {"a signed owner", "vellomira-sound-undo 2\nowner -1 987654\nend\n"},
        {"cut before its end", head + lines},
        {"cut within a line", head + lines + "en"},
        {"cut within its lines", head + lines.left(20)},
        {"a line after its end", head + lines + "end\nmodule 3\n"},
        {"a word of no list", head + "exec rm -rf ~\nend\n"},
        {"a stream that says nothing of whose it is", head + stream + "end\n"},
        {"what a stream showed, of no stream", head + "held 7 4321 - 0 1 1 65536\nend\n"},
        {"a stream twice", head + stream + stream + "held 7 4321 - 0 1 1 65536\nend\n"},
        {"a stream of no process", head + stream + "held 7 0 - 0 1 1 65536\nend\n"},
        {"a gain that is no number", head + stream + "held 7 4321 - 0 nan 1 65536\nend\n"},
        {"a gain past the largest boost", head + stream + "held 7 4321 - 0 5 1 65536\nend\n"},
        {"a negative gain", head + stream + "held 7 4321 - 0 -1 1 65536\nend\n"},
        {"a stream with fewer volumes than channels", head + "stream 7 0 - 2 65536\nend\n"},
        {"a stream of no channels", head + "stream 7 0 - 0\nend\n"},
        {"a stream of too many channels",
         head + "stream 7 0 - 33" + QByteArray(" 1").repeated(33) + "\nend\n"},
        {"a volume past the server's", head + "stream 7 0 - 1 2147483648\nend\n"},
        {"a mute neither on nor off", head + "stream 7 2 - 1 65536\nend\n"},
        {"an index past 32 bits", head + "module 4294967296\nend\n"},
        {"a name not in hexadecimal", head + "entry 7g\nend\n"},
        {"a name of an odd length", head + "entry 616\nend\n"},
        {"an entry cut short", head + "entry 6162 0 - 2 1 65536\nend\n"},
        {"a channel position past the server's", head + "entry 6162 0 - 1 99 65536\nend\n"},
        {"what the mixer saved, under no entry", head + "scaled 6162 1 0 1 65536 65536\nend\n"},
        {"a scaled volume without its own", head + "entry 6162\nscaled 6162 1 0 1 65536\nend\n"},
        {"an entry twice", head + "entry 6162\nentry 6162\nend\n"},
        {"more names than the mixer can have adjusted", head + names + "end\n"},
        {"two servers", head + "server 1\nserver 2\nend\n"},
        {"a blank line", head + "\nend\n"},
        {"a zero byte", head + "module 2" + QByteArray(1, '\0') + "\nend\n"},
        {"too large",
         head + QByteArray("module 1\n").repeated(PulseUndoFile::maximumBytes / 9) + "end\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PulseUndoFile::parse(c.content)) << c.what;
    }
    // A program that had nothing else to keep.
    EXPECT_TRUE(PulseUndoFile::parse(head + "end\n"));
}

TEST(PulseUndoFileTest, ReadsOnlyARegularFileOfThisUsersNeverThroughALink) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sound-undo"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    const QByteArray content = PulseUndoFile::content("4242 987654", lines);
    ASSERT_TRUE(PulseUndoFile::write(path, content));
    EXPECT_EQ(PulseUndoFile::read(path), content);
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // What is no file of the program's, each tried in its place.
    const struct {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        {"a link to a file of the program's",
         [&] { return PulseUndoFile::write(elsewhere, content) && QFile::link(elsewhere, path); }},
        {"a pipe", [&] { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkdir(path); }},
        {"a file larger than any list",
         [&] {
             return PulseUndoFile::write(path, QByteArray(PulseUndoFile::maximumBytes + 1, 'm'));
         }},
        {"another user's file",
         [&] {
             return geteuid() == 0 && PulseUndoFile::write(path, content) &&
                    chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        PulseUndoFile::remove(path);
        QDir(path).removeRecursively();
        if (!c.make()) {
            // Only the superuser can give a file to another user.
            EXPECT_STREQ(c.what, "another user's file");
            continue;
        }
        EXPECT_FALSE(PulseUndoFile::read(path)) << c.what;
    }
    // Removing the link leaves the file it pointed to.
    PulseUndoFile::remove(path);
    ASSERT_TRUE(QFile::link(elsewhere, path));
    PulseUndoFile::remove(path);
    EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    EXPECT_EQ(PulseUndoFile::read(elsewhere), content);
}

} // namespace
} // namespace vellomira::test
