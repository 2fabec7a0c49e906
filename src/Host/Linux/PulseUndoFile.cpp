#include "Host/Linux/PulseUndoFile.h"

#include "Host/Linux/AtomicFile.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pulse/channelmap.h>
#include <pulse/volume.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

const QByteArray header = "vellomira-sound-undo 1\n";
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

bool isHex(const QByteArray& word) {
    if (word.isEmpty() || word.size() % 2 != 0) {
        return false;
    }
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool isVolume(const QByteArray& word) {
    return number(word, PA_VOLUME_MAX).has_value();
}

// A sink's name as the guard passes it on: one word of visible characters.
bool isName(const QByteArray& word) {
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 127; });
}

bool isPosition(const QByteArray& word) {
    if (word == "-1") {
        return true;
    }
    return number(word, PA_CHANNEL_POSITION_MAX - 1).has_value();
}

// One of the guard's lines, whole and within the server's bounds.
bool isGuardLine(const QList<QByteArray>& words) {
    const QByteArray& kind = words[0];
    if (kind == "module") {
        return words.size() == 2 && number(words[1]);
    }
    if (kind == "stream") {
        if (words.size() < 6 || !number(words[1]) || (words[2] != "0" && words[2] != "1") ||
            !isName(words[3])) {
            return false;
        }
        const std::optional<quint32> channels = number(words[4], PA_CHANNELS_MAX);
        if (!channels || *channels == 0 || words.size() != 5 + qsizetype(*channels)) {
            return false;
        }
        return std::all_of(words.begin() + 5, words.end(), isVolume);
    }
    if (kind == "entry") {
        if (words.size() < 2 || !isHex(words[1])) {
            return false;
        }
        if (words.size() == 2) {
            return true;
        }
        if (words.size() < 5 || (words[2] != "0" && words[2] != "1") ||
            (words[3] != "-" && !isHex(words[3]))) {
            return false;
        }
        const std::optional<quint32> channels = number(words[4], PA_CHANNELS_MAX);
        if (!channels || words.size() != 5 + 2 * qsizetype(*channels)) {
            return false;
        }
        for (qsizetype i = 5; i < words.size(); i += 2) {
            if (!isPosition(words[i]) || !isVolume(words[i + 1])) {
                return false;
            }
        }
        return true;
    }
    return false;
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
    Kept kept;
    kept.owner = owner[1] + ' ' + owner[2];
    for (const QByteArray& line : std::as_const(lines)) {
        const QList<QByteArray> words = line.split(' ');
        if (words[0] == "server" && words.size() == 2 && !kept.server) {
            kept.server = number(words[1]);
            if (!kept.server) {
                return std::nullopt;
            }
            continue;
        }
        if (!isGuardLine(words)) {
            return std::nullopt;
        }
        kept.lines += line + '\n';
    }
    return kept;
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
