#include "Host/Linux/PulseUndoFile.h"

#include "Host/Linux/AtomicFile.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <pulse/channelmap.h>
#include <pulse/volume.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

const QByteArray header = "vellomira-sound-undo 2\n";
const QByteArray footer = "end\n";

std::optional<quint32> number(const QByteArray& word, quint32 most = 0xffffffffu) {
    if (word.isEmpty() || word.size() > 10) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + quint64(c - '0');
    }
    return value <= most ? std::optional<quint32>(quint32(value)) : std::nullopt;
}

bool isDigits(const QByteArray& word) {
    return !word.isEmpty() && word.size() <= 20 &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<QByteArray> hexWord(const QByteArray& word) {
    if (word.isEmpty() || word.size() % 2 != 0 ||
        !std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        })) {
        return std::nullopt;
    }
    return QByteArray::fromHex(word);
}

std::optional<bool> flagWord(const QByteArray& word) {
    if (word == "0" || word == "1") {
        return word == "1";
    }
    return std::nullopt;
}

std::optional<quint32> volumeWord(const QByteArray& word) {
    return number(word, PA_VOLUME_MAX);
}

// A factor the mixer puts on a stream's own volume: 0 to the largest boost.
std::optional<float> gainWord(const QByteArray& word) {
    bool ok = false;
    const float value = word.toFloat(&ok);
    return ok && std::isfinite(value) && value >= 0 && value <= 4 ? std::optional(value)
                                                                  : std::nullopt;
}

// A sink's name as the guard passes it on: one word of visible characters.
bool isName(const QByteArray& word) {
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 127; });
}

std::optional<int> positionWord(const QByteArray& word) {
    if (word == "-1") {
        return -1;
    }
    const std::optional<quint32> value = number(word, PA_CHANNEL_POSITION_MAX - 1);
    return value ? std::optional(int(*value)) : std::nullopt;
}

// The channel count at `words[at]` and the `perChannel` words of each channel after it, which
// must end the line.
std::optional<quint32> channelCount(const QList<QByteArray>& words, qsizetype at, int perChannel,
                                    bool noneAllowed = false) {
    const std::optional<quint32> count =
        words.size() > at ? number(words[at], PA_CHANNELS_MAX) : std::nullopt;
    if (!count || (*count == 0 && !noneAllowed) ||
        words.size() != at + 1 + perChannel * qsizetype(*count)) {
        return std::nullopt;
    }
    return count;
}

std::optional<PulseUndoFile::Volumes> volumeWords(const QList<QByteArray>& words, qsizetype from,
                                                  quint32 count, int stride = 1) {
    PulseUndoFile::Volumes result;
    for (quint32 i = 0; i < count; ++i) {
        const std::optional<quint32> value = volumeWord(words[from + qsizetype(i) * stride]);
        if (!value) {
            return std::nullopt;
        }
        result.push_back(*value);
    }
    return result;
}

// The lines of one list, gathered by what they name before they are paired.
struct UndoLines {
    PulseUndoFile::Kept kept;
    std::map<quint32, PulseUndoFile::Stream> streams;
    std::map<quint32, PulseUndoFile::Stream> held;
    std::map<QByteArray, PulseUndoFile::Entry> entries;
    std::map<QByteArray, PulseUndoFile::Entry::Scaled> scaled;
};

bool parseStream(const QList<QByteArray>& words, UndoLines& lines) {
    const std::optional<quint32> index = words.size() > 1 ? number(words[1]) : std::nullopt;
    const std::optional<bool> mute = words.size() > 2 ? flagWord(words[2]) : std::nullopt;
    const std::optional<quint32> count = channelCount(words, 4, 1);
    if (!index || !mute || !count || !isName(words[3]) || lines.streams.contains(*index)) {
        return false;
    }
    PulseUndoFile::Stream stream;
    stream.index = *index;
    stream.mute = *mute;
    stream.home = words[3] == "-" ? QByteArray() : words[3];
    const std::optional<PulseUndoFile::Volumes> own = volumeWords(words, 5, *count);
    if (!own) {
        return false;
    }
    stream.volume = *own;
    lines.streams.emplace(*index, stream);
    return true;
}

bool parseHeld(const QList<QByteArray>& words, UndoLines& lines) {
    const std::optional<quint32> index = words.size() > 1 ? number(words[1]) : std::nullopt;
    // No process has the id 0: it stands for a word that is none.
    const quint32 pid = words.size() > 2 ? number(words[2], 0x7fffffffu).value_or(0) : 0;
    const std::optional<QByteArray> key =
        words.size() > 3 && words[3] != "-" ? hexWord(words[3]) : QByteArray();
    const std::optional<bool> mute = words.size() > 4 ? flagWord(words[4]) : std::nullopt;
    const std::optional<float> factor = words.size() > 5 ? gainWord(words[5]) : std::nullopt;
    const std::optional<quint32> count = channelCount(words, 6, 1);
    if (!index || pid == 0 || !key || !mute || !factor || !count || lines.held.contains(*index)) {
        return false;
    }
    const std::optional<PulseUndoFile::Volumes> shown = volumeWords(words, 7, *count);
    if (!shown) {
        return false;
    }
    PulseUndoFile::Stream held;
    held.pid = qint32(pid);
    held.key = *key;
    held.shownMute = *mute;
    held.gain = *factor;
    held.shown = *shown;
    lines.held.emplace(*index, held);
    return true;
}

bool parseEntry(const QList<QByteArray>& words, UndoLines& lines) {
    const std::optional<QByteArray> key = words.size() > 1 ? hexWord(words[1]) : std::nullopt;
    if (!key || lines.entries.contains(*key)) {
        return false;
    }
    PulseUndoFile::Entry entry;
    entry.key = *key;
    if (words.size() > 2) {
        const std::optional<bool> mute = flagWord(words[2]);
        const std::optional<QByteArray> device =
            words.size() > 3 && words[3] != "-" ? hexWord(words[3]) : QByteArray();
        const std::optional<quint32> count = channelCount(words, 4, 2, true);
        if (!mute || !device || !count) {
            return false;
        }
        PulseUndoFile::Entry::Saved saved{*mute, *device, {}};
        for (qsizetype i = 5; i < words.size(); i += 2) {
            const std::optional<int> at = positionWord(words[i]);
            const std::optional<quint32> level = volumeWord(words[i + 1]);
            if (!at || !level) {
                return false;
            }
            saved.channels.emplace_back(*at, *level);
        }
        entry.saved = saved;
    }
    lines.entries.emplace(*key, entry);
    return true;
}

bool parseScaled(const QList<QByteArray>& words, UndoLines& lines) {
    const std::optional<QByteArray> key = words.size() > 1 ? hexWord(words[1]) : std::nullopt;
    const std::optional<float> factor = words.size() > 2 ? gainWord(words[2]) : std::nullopt;
    const std::optional<bool> mute = words.size() > 3 ? flagWord(words[3]) : std::nullopt;
    const std::optional<quint32> count = channelCount(words, 4, 2);
    if (!key || !factor || !mute || !count || lines.scaled.contains(*key)) {
        return false;
    }
    const std::optional<PulseUndoFile::Volumes> volume = volumeWords(words, 5, *count, 2);
    const std::optional<PulseUndoFile::Volumes> own = volumeWords(words, 6, *count, 2);
    if (!volume || !own) {
        return false;
    }
    lines.scaled.emplace(*key, PulseUndoFile::Entry::Scaled{*factor, *mute, *volume, *own});
    return true;
}

// One line of a list, whole and within the server's bounds.
bool parseLine(const QList<QByteArray>& words, UndoLines& lines) {
    const QByteArray& kind = words[0];
    if (kind == "server") {
        const std::optional<quint32> server = words.size() == 2 ? number(words[1]) : std::nullopt;
        if (!server || lines.kept.server) {
            return false;
        }
        lines.kept.server = server;
        return true;
    }
    if (kind == "module") {
        const std::optional<quint32> module = words.size() == 2 ? number(words[1]) : std::nullopt;
        if (!module) {
            return false;
        }
        lines.kept.modules.push_back(*module);
        return true;
    }
    if (kind == "stream") {
        return parseStream(words, lines);
    }
    if (kind == "held") {
        return parseHeld(words, lines);
    }
    if (kind == "entry") {
        return parseEntry(words, lines);
    }
    if (kind == "scaled") {
        return parseScaled(words, lines);
    }
    return false;
}

// Every stream with what it showed, and every scaled name with its entry.
bool pairLines(UndoLines& lines) {
    if (lines.streams.size() != lines.held.size()) {
        return false;
    }
    for (auto& [index, stream] : lines.streams) {
        const auto held = lines.held.find(index);
        if (held == lines.held.end()) {
            return false;
        }
        stream.pid = held->second.pid;
        stream.key = held->second.key;
        stream.shownMute = held->second.shownMute;
        stream.gain = held->second.gain;
        stream.shown = held->second.shown;
        lines.kept.streams.push_back(stream);
    }
    for (auto& [key, scaled] : lines.scaled) {
        const auto entry = lines.entries.find(key);
        if (entry == lines.entries.end()) {
            return false;
        }
        entry->second.scaled = scaled;
    }
    for (auto& [key, entry] : lines.entries) {
        lines.kept.entries.push_back(entry);
    }
    return true;
}

} // namespace

QByteArray PulseUndoFile::content(const QByteArray& owner, const QByteArray& lines) {
    return header + "owner " + owner + '\n' + lines + footer;
}

std::optional<PulseUndoFile::Kept> PulseUndoFile::parse(const QByteArray& content) {
    if (!content.startsWith(header) || !content.endsWith('\n') || content.size() > maximumBytes) {
        return std::nullopt;
    }
    QList<QByteArray> lines = content.mid(header.size()).split('\n');
    // What follows the last newline.
    lines.removeLast();
    if (lines.size() < 2 || lines.last() != footer.chopped(1)) {
        return std::nullopt;
    }
    lines.removeLast();
    const QList<QByteArray> owner = lines.takeFirst().split(' ');
    if (owner.size() != 3 || owner[0] != "owner" || !number(owner[1]) || !isDigits(owner[2])) {
        return std::nullopt;
    }
    UndoLines gathered;
    gathered.kept.owner = owner[1] + ' ' + owner[2];
    for (const QByteArray& line : std::as_const(lines)) {
        if (!parseLine(line.split(' '), gathered) ||
            gathered.kept.modules.size() > std::size_t(maximumItems) ||
            gathered.streams.size() > std::size_t(maximumItems) ||
            gathered.held.size() > std::size_t(maximumItems) ||
            gathered.entries.size() > std::size_t(maximumItems)) {
            return std::nullopt;
        }
    }
    if (!pairLines(gathered)) {
        return std::nullopt;
    }
    return std::move(gathered.kept);
}

std::optional<QByteArray> PulseUndoFile::read(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Never through a link, and never held up by a pipe put in its place.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::optional<QByteArray> content;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        status.st_size <= maximumBytes) {
        QByteArray data;
        char buffer[65536];
        while (data.size() <= maximumBytes) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                if (count == 0) {
                    content = data;
                }
                break;
            }
            data.append(buffer, count);
        }
        if (content && content->size() > maximumBytes) {
            content.reset();
        }
    }
    ::close(fd);
    return content;
}

bool PulseUndoFile::write(const QString& path, const QByteArray& content) {
    return AtomicFile::write(path, content, 0600);
}

void PulseUndoFile::remove(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace vellomira
