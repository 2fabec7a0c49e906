#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vellomira {

// What the sound server's guard (PulseGuard) would undo, kept in a file of the program's private
// folder for the next start: a program killed together with its guard (`pkill -9` matches both)
// leaves the applications' streams at what its levels made of them, and the next start puts
// them back from here before it applies any level. The guard removes the file once it has
// undone it; the program, once it has let everything go itself.
//
// The file, every line ended by a newline:
//   vellomira-sound-undo 1
//   owner PID START              the program that wrote it (PulseAudioSystem::ownerOf())
//   server COOKIE                the server whose stream and module indices these are
//   ...                          the guard's lines (module, stream, entry)
//   end
struct PulseUndoFile {
    // A file larger than this is no file of ours.
    static constexpr qint64 maximumBytes = 4 * 1024 * 1024;

    struct Kept {
        QByteArray owner;
        // None: the lines did not name one.
        std::optional<quint32> server;
        // The guard's lines, each checked, "server" left out.
        QByteArray lines;

        friend bool operator==(const Kept&, const Kept&) = default;
    };

    // The file's content for the guard's list `lines` of the program `owner`.
    static QByteArray content(const QByteArray& owner, const QByteArray& lines);
    // What `content` keeps; none when it is damaged, cut short or not of this form.
    static std::optional<Kept> parse(const QByteArray& content);

    // The content of the file at `path`: none when there is none, or when it is not a regular
    // file of this user's (a link is not followed), or is too large.
    static std::optional<QByteArray> read(const QString& path);
    // Writes it atomically beside `path`, readable by this user only; whether it could.
    static bool write(const QString& path, const QByteArray& content);
    // Removes whatever is at `path` (a link, not what it points to).
    static void remove(const QString& path);
};

} // namespace vellomira
