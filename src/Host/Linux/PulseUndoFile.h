#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vellomira {

// What the sound server's guard (PulseGuard) would undo, kept in a file of the program's private
// folder for the next start: a program killed together with its guard (`pkill -9` matches both)
// leaves the applications' streams at what its levels made of them, and the next start takes
// them over from here before it applies any level. The guard removes the file once it has
// undone it; the program, once it has let everything go itself.
//
// The file, every line ended by a newline:
//   vellomira-sound-undo 2
//   owner PID START              the program that wrote it (PulseAudioSystem::ownerOf())
//   server COOKIE                the server whose stream and module indices these are
//   ...                          the guard's lines (module, stream, entry) and the program's own
//                                about them, which the guard passes over:
//   held INDEX PID KEY MUTE GAIN CHANNELS VOLUME...
//       stream INDEX of a "stream" line is the one of process PID whose application's next
//       streams the server saves under KEY (hexadecimal, "-" for none), and shows MUTE and the
//       channel volumes by the mixer's doing: its own volume times GAIN (0: the mixer mutes it)
//   scaled KEY GAIN MUTE CHANNELS (VOLUME OWN)...
//       what the mixer last had the server save under KEY of an "entry" line: the streams'
//       volume channel by channel, each with the own volume it was made of (times GAIN, 0 when
//       the mixer muted them), and their own mute
//   end
// A file of another version is no list of this program's.
struct PulseUndoFile {
    // A file larger than this is no file of ours.
    static constexpr qint64 maximumBytes = 4 * 1024 * 1024;
    // Of streams, of entries and of modules, each: far more than the applications a mixer holds
    // at once. A longer list is no list of ours.
    static constexpr int maximumItems = 1024;

    // Channel volumes on the server's scale.
    using Volumes = std::vector<quint32>;

    // A stream the program held.
    struct Stream {
        quint32 index = 0;
        // What it gets back: its own mute and volume, and the device it goes back to (empty:
        // it stays where it is).
        bool mute = false;
        QByteArray home;
        Volumes volume;
        // Whose it is.
        qint32 pid = 0;
        QByteArray key;
        // What it shows by the mixer's doing.
        bool shownMute = false;
        float gain = 1;
        Volumes shown;

        friend bool operator==(const Stream&, const Stream&) = default;
    };

    // A name under which the server saves what is set on an application's streams.
    struct Entry {
        struct Saved {
            bool mute = false;
            // Empty: none.
            QByteArray device;
            // Channel positions and volumes.
            std::vector<std::pair<int, quint32>> channels;

            friend bool operator==(const Saved&, const Saved&) = default;
        };
        struct Scaled {
            float gain = 1;
            bool ownMute = false;
            Volumes volume;
            Volumes own;

            friend bool operator==(const Scaled&, const Scaled&) = default;
        };
        QByteArray key;
        // What goes back under it; none: the name is removed.
        std::optional<Saved> saved;
        // What the mixer last had saved there; none: no volume of the mixer's.
        std::optional<Scaled> scaled;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Kept {
        QByteArray owner;
        // None: the lines did not name one.
        std::optional<quint32> server;
        std::vector<quint32> modules;
        std::vector<Stream> streams;
        std::vector<Entry> entries;

        friend bool operator==(const Kept&, const Kept&) = default;
    };

    // The file's content for the guard's list `lines` of the program `owner`.
    static QByteArray content(const QByteArray& owner, const QByteArray& lines);
    // What `content` keeps; none when it is damaged, cut short, of another version or not of
    // this form.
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
