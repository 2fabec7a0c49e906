#include "Host/Memory/MemoryFileSystem.h"

#include <QDir>
#include <algorithm>

namespace vellomira {

namespace {

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString clean(const QString& path) {
    return QDir::cleanPath(path);
}

bool isBelow(const QString& path, const QString& ancestor) {
    return path == ancestor ||
           path.startsWith(ancestor == QLatin1String("/") ? ancestor : ancestor + QLatin1Char('/'));
}

// Temporary files of a write are named as the real file system names them: the file's name,
// ".tmp-" and six characters.
const QString temporaryInfix = QStringLiteral(".tmp-");
constexpr qsizetype temporaryRandomLength = 6;

void setError(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
}

} // namespace

bool MemoryFileSystem::failing(const QString& path) const {
    for (const QString& prefix : failingPrefixes_) {
        if (isBelow(path, prefix)) {
            return true;
        }
    }
    return false;
}

bool MemoryFileSystem::makeParents(const QString& path, int mode) {
    const QString parent = parentOf(path);
    if (parent == path) {
        return true;
    }
    const auto it = nodes_.find(parent);
    if (it != nodes_.end()) {
        return it->second.isDirectory;
    }
    if (!makeParents(parent, mode)) {
        return false;
    }
    nodes_[parent] = Node{true, {}, mode};
    return true;
}

bool MemoryFileSystem::exists(const QString& path) const {
    std::lock_guard lock(mutex_);
    return !failing(clean(path)) && nodes_.contains(clean(path));
}

bool MemoryFileSystem::isDirectory(const QString& path) const {
    std::lock_guard lock(mutex_);
    const auto it = nodes_.find(clean(path));
    return !failing(clean(path)) && it != nodes_.end() && it->second.isDirectory;
}

std::optional<FileSystem::Identity> MemoryFileSystem::identity(const QString& path) const {
    std::lock_guard lock(mutex_);
    if (failing(clean(path))) {
        Identity unknown;
        unknown.unknown = true;
        return unknown;
    }
    const auto it = nodes_.find(clean(path));
    if (it == nodes_.end()) {
        return std::nullopt;
    }
    if (it->second.serial == 0) {
        it->second.serial = ++lastSerial_;
    }
    Identity found;
    found.inode = it->second.serial;
    return found;
}

bool MemoryFileSystem::makePrivateDirectory(const QString& rawPath, QString* error) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    if (failing(path)) {
        setError(error, QStringLiteral("input/output error: ") + path);
        return false;
    }
    const auto it = nodes_.find(path);
    if (it != nodes_.end()) {
        if (!it->second.isDirectory) {
            setError(error, QStringLiteral("not a directory: ") + path);
            return false;
        }
        it->second.mode = 0700;
        return true;
    }
    if (full_) {
        setError(error, QStringLiteral("no space left on device: ") + path);
        return false;
    }
    if (!makeParents(path, 0700)) {
        setError(error, QStringLiteral("not a directory: ") + parentOf(path));
        return false;
    }
    nodes_[path] = Node{true, {}, 0700};
    return true;
}

bool MemoryFileSystem::writeFile(const QString& rawPath, const QByteArray& data, bool unsynced,
                                 QString* error) {
    std::lock_guard lock(mutex_);
    if (failsForDescriptors(error)) {
        return false;
    }
    lastFailureOutOfDescriptors_ = false;
    const QString path = clean(rawPath);
    const auto parent = nodes_.find(parentOf(path));
    if (failing(path)) {
        setError(error, QStringLiteral("input/output error: ") + path);
        return false;
    }
    if (parent == nodes_.end() || !parent->second.isDirectory) {
        setError(error, QStringLiteral("no such directory: ") + parentOf(path));
        return false;
    }
    if (full_) {
        setError(error, QStringLiteral("no space left on device: ") + path);
        return false;
    }
    const auto existing = nodes_.find(path);
    if (existing != nodes_.end() && existing->second.isDirectory) {
        setError(error, QStringLiteral("is a directory: ") + path);
        return false;
    }
    ++writes_;
    nodes_[path] = Node{false, data, 0600, unsynced};
    return true;
}

bool MemoryFileSystem::writeAtomically(const QString& path, const QByteArray& data,
                                       QString* error) {
    return writeFile(path, data, false, error);
}

bool MemoryFileSystem::writeUnsynced(const QString& path, const QByteArray& data, QString* error) {
    return writeFile(path, data, true, error);
}

bool MemoryFileSystem::syncWrites(const QStringList& paths, QString* error) {
    std::lock_guard lock(mutex_);
    if (failsForDescriptors(error)) {
        return false;
    }
    lastFailureOutOfDescriptors_ = false;
    for (const QString& path : paths) {
        if (failing(clean(path))) {
            setError(error, QStringLiteral("input/output error: ") + path);
            return false;
        }
    }
    ++syncs_;
    for (const QString& path : paths) {
        const auto it = nodes_.find(clean(path));
        if (it != nodes_.end()) {
            it->second.unsynced = false;
        }
    }
    return true;
}

void MemoryFileSystem::loseUnsyncedWrites() {
    std::lock_guard lock(mutex_);
    for (auto& [entry, node] : nodes_) {
        if (node.unsynced) {
            node.data.truncate(node.data.size() / 2);
            node.unsynced = false;
        }
    }
}

int MemoryFileSystem::syncCount() const {
    std::lock_guard lock(mutex_);
    return syncs_;
}

void MemoryFileSystem::removeInterruptedWrites(const QString& rawPath) {
    std::lock_guard lock(mutex_);
    const QString prefix = clean(rawPath) + temporaryInfix;
    for (auto it = nodes_.lower_bound(prefix);
         it != nodes_.end() && it->first.startsWith(prefix);) {
        if (!it->second.isDirectory && !failing(it->first) &&
            it->first.size() == prefix.size() + temporaryRandomLength) {
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
}

const MemoryFileSystem::Node* MemoryFileSystem::readableFile(const QString& path,
                                                             ReadFailure* failure) const {
    const auto it = nodes_.find(path);
    const auto fail = [failure](ReadFailure why) -> const Node* {
        if (failure != nullptr) {
            *failure = why;
        }
        return nullptr;
    };
    if (failing(path) || it == nodes_.end() || it->second.isDirectory) {
        return fail(ReadFailure::unreadable);
    }
    if (it->second.isSpecial) {
        return fail(ReadFailure::specialFile);
    }
    return &it->second;
}

std::optional<QByteArray> MemoryFileSystem::read(const QString& rawPath, qint64 maximumBytes,
                                                 ReadFailure* failure) const {
    std::lock_guard lock(mutex_);
    const Node* node = readableFile(clean(rawPath), failure);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (node->data.size() > maximumBytes) {
        if (failure != nullptr) {
            *failure = ReadFailure::tooLarge;
        }
        return std::nullopt;
    }
    bytesRead_ += node->data.size();
    return node->data;
}

std::optional<QByteArray> MemoryFileSystem::readStart(const QString& rawPath, qint64 maximumBytes,
                                                      ReadFailure* failure) const {
    std::lock_guard lock(mutex_);
    const Node* node = readableFile(clean(rawPath), failure);
    if (node == nullptr) {
        return std::nullopt;
    }
    const QByteArray start =
        node->data.first(qsizetype(std::clamp<qint64>(maximumBytes, 0, node->data.size())));
    bytesRead_ += start.size();
    return start;
}

qint64 MemoryFileSystem::bytesRead() const {
    std::lock_guard lock(mutex_);
    return bytesRead_;
}

bool MemoryFileSystem::setPermissions(const QString& rawPath, int mode) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    const auto it = nodes_.find(path);
    if (failing(path) || it == nodes_.end()) {
        return false;
    }
    it->second.mode = mode;
    return true;
}

std::optional<int> MemoryFileSystem::permissions(const QString& rawPath) const {
    std::lock_guard lock(mutex_);
    const auto it = nodes_.find(clean(rawPath));
    if (it == nodes_.end()) {
        return std::nullopt;
    }
    return it->second.mode;
}

std::optional<QStringList> MemoryFileSystem::list(const QString& rawPath) const {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    const auto it = nodes_.find(path);
    if (failing(path) || it == nodes_.end() || !it->second.isDirectory) {
        return std::nullopt;
    }
    QStringList names;
    for (const auto& [entry, node] : nodes_) {
        if (entry != path && parentOf(entry) == path) {
            names.append(entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1));
        }
    }
    names.sort();
    return names;
}

bool MemoryFileSystem::remove(const QString& rawPath) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    if (failing(path)) {
        return false;
    }
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->first != QLatin1String("/") && isBelow(it->first, path)) {
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool MemoryFileSystem::moveWithoutReplacing(const QString& rawFrom, const QString& rawTo,
                                            QString* error) {
    std::lock_guard lock(mutex_);
    const QString from = clean(rawFrom);
    const QString to = clean(rawTo);
    if (failing(from) || failing(to)) {
        setError(error, QStringLiteral("input/output error: ") + from);
        return false;
    }
    if (!nodes_.contains(from)) {
        setError(error, QStringLiteral("no such file: ") + from);
        return false;
    }
    if (nodes_.contains(to)) {
        setError(error, QStringLiteral("file exists: ") + to);
        return false;
    }
    const auto parent = nodes_.find(parentOf(to));
    if (parent == nodes_.end() || !parent->second.isDirectory) {
        setError(error, QStringLiteral("no such directory: ") + parentOf(to));
        return false;
    }
    std::map<QString, Node> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (isBelow(it->first, from)) {
            moved[to + it->first.mid(from.size())] = it->second;
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    nodes_.merge(moved);
    return true;
}

void MemoryFileSystem::putFile(const QString& rawPath, const QByteArray& data, int mode) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    makeParents(path, 0755);
    nodes_[path] = Node{false, data, mode};
}

void MemoryFileSystem::putSpecialFile(const QString& rawPath) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    makeParents(path, 0755);
    Node node;
    node.mode = 0644;
    node.isSpecial = true;
    nodes_[path] = node;
}

void MemoryFileSystem::putDirectory(const QString& rawPath, int mode) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath);
    makeParents(path, 0755);
    nodes_[path] = Node{true, {}, mode};
}

QString MemoryFileSystem::putInterruptedWrite(const QString& rawPath, const QByteArray& data) {
    std::lock_guard lock(mutex_);
    const QString path = clean(rawPath) + temporaryInfix +
                         QString::number(++interruptedWrites_)
                             .rightJustified(temporaryRandomLength, QLatin1Char('a'));
    makeParents(path, 0755);
    nodes_[path] = Node{false, data.left(data.size() / 2), 0600};
    return path;
}

void MemoryFileSystem::setFull(bool full) {
    std::lock_guard lock(mutex_);
    full_ = full;
}

void MemoryFileSystem::failUnder(const QString& path) {
    std::lock_guard lock(mutex_);
    failingPrefixes_.append(clean(path));
}

void MemoryFileSystem::setOutOfDescriptors(bool out) {
    std::lock_guard lock(mutex_);
    outOfDescriptors_ = out;
}

bool MemoryFileSystem::failsForDescriptors(QString* error) const {
    if (outOfDescriptors_) {
        lastFailureOutOfDescriptors_ = true;
        setError(error, QStringLiteral("too many open files"));
    }
    return outOfDescriptors_;
}

bool MemoryFileSystem::lastFailureWasOutOfDescriptors() const {
    std::lock_guard lock(mutex_);
    return lastFailureOutOfDescriptors_;
}

void MemoryFileSystem::stopFailing() {
    std::lock_guard lock(mutex_);
    failingPrefixes_.clear();
    full_ = false;
}

QStringList MemoryFileSystem::paths() const {
    std::lock_guard lock(mutex_);
    QStringList result;
    for (const auto& [path, node] : nodes_) {
        if (path != QLatin1String("/")) {
            result.append(path);
        }
    }
    return result;
}

int MemoryFileSystem::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

} // namespace vellomira
