#include "Host/Linux/JsonFileUserDefaults.h"

#include "Host/Linux/AtomicFile.h"
#include "Host/Linux/RegularFile.h"
#include "Host/Linux/XdgAppDirectories.h"
#include "Support/Json.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <rapidjson/prettywriter.h>
#include <sys/stat.h>
#include <utility>

namespace vellomira {

namespace {

rapidjson::Value keyValue(const QString& key, rapidjson::Document::AllocatorType& allocator) {
    const QByteArray utf8 = key.toUtf8();
    return rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()),
                            allocator);
}

} // namespace

JsonFileUserDefaults::JsonFileUserDefaults(QString path) : path_(std::move(path)) {
    document_.SetObject();
    load();
}

QString JsonFileUserDefaults::standardPath() {
    return XdgAppDirectories::settingsDirectory() + QStringLiteral("/defaults.json");
}

void JsonFileUserDefaults::load() {
    const QByteArray native = QFile::encodeName(path_);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        return;
    }
    // A pipe or a device in the file's place is set aside unread like any unreadable file: a
    // pipe would hold the start until a writer came, /dev/zero would fill the memory.
    const std::optional<QByteArray> bytes = RegularFile::read(path_, maximumBytes);
    rapidjson::Document parsed;
    if (bytes && json::parse(parsed, *bytes) && parsed.IsObject()) {
        // A key written twice by hand keeps its last value, in the place of its last writing,
        // as most JSON readers would. Each member is kept only where its name is written for
        // the last time, found in one pass: erasing earlier copies one by one costs a pass
        // over the members per key, far too slow for a file with many keys.
        const auto members = std::as_const(parsed).GetObject();
        QHash<QByteArrayView, rapidjson::SizeType> lastWritten;
        lastWritten.reserve(members.MemberCount());
        for (rapidjson::SizeType i = 0; i < members.MemberCount(); ++i) {
            const rapidjson::Value& name = members.begin()[i].name;
            lastWritten.insert(QByteArrayView(name.GetString(), name.GetStringLength()), i);
        }
        rapidjson::Document clean;
        clean.SetObject();
        for (rapidjson::SizeType i = 0; i < members.MemberCount(); ++i) {
            const auto& member = members.begin()[i];
            if (lastWritten.value(
                    QByteArrayView(member.name.GetString(), member.name.GetStringLength())) != i) {
                continue;
            }
            clean.AddMember(rapidjson::Value(member.name, clean.GetAllocator()),
                            rapidjson::Value(member.value, clean.GetAllocator()),
                            clean.GetAllocator());
        }
        document_.Swap(clean);
        return;
    }
    // Keep what was there for the user to recover: move it aside under a name not yet taken.
    // The entry itself is renamed, never copied (a copy of a device would not end), and never
    // over anything, a dangling link included.
    for (int n = 0;; ++n) {
        QString aside = path_ + QStringLiteral(".unreadable");
        if (n > 0) {
            aside += QLatin1Char('-') + QString::number(n);
        }
        if (::renameat2(AT_FDCWD, native.constData(), AT_FDCWD,
                        QFile::encodeName(aside).constData(), RENAME_NOREPLACE) == 0) {
            setAsidePath_ = aside;
            return;
        }
        if (errno != EEXIST) {
            persistent_ = false;
            return;
        }
    }
}

const rapidjson::Value* JsonFileUserDefaults::find(const QString& key) const {
    const QByteArray utf8 = key.toUtf8();
    const rapidjson::Document& document = document_;
    const auto it = document.FindMember(rapidjson::Value(
        rapidjson::StringRef(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()))));
    return it == document.MemberEnd() ? nullptr : &it->value;
}

bool JsonFileUserDefaults::contains(const QString& key) const {
    return find(key) != nullptr;
}

std::optional<bool> JsonFileUserDefaults::boolValue(const QString& key) const {
    const rapidjson::Value* value = find(key);
    if (value == nullptr || !value->IsBool()) {
        return std::nullopt;
    }
    return value->GetBool();
}

std::optional<QString> JsonFileUserDefaults::stringValue(const QString& key) const {
    const rapidjson::Value* value = find(key);
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return json::toQString(*value);
}

void JsonFileUserDefaults::setBool(const QString& key, bool value) {
    set(key, rapidjson::Value(value));
}

void JsonFileUserDefaults::setString(const QString& key, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    set(key, rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()),
                              document_.GetAllocator()));
}

void JsonFileUserDefaults::set(const QString& key, rapidjson::Value value) {
    auto& allocator = document_.GetAllocator();
    const rapidjson::Value name = keyValue(key, allocator);
    rapidjson::SizeType index = 0;
    for (const auto& member : std::as_const(document_).GetObject()) {
        if (member.name == name) {
            (document_.MemberBegin() + index)->value = value;
            save();
            return;
        }
        ++index;
    }
    document_.AddMember(keyValue(key, allocator), value, allocator);
    save();
}

void JsonFileUserDefaults::remove(const QString& key) {
    const QByteArray utf8 = key.toUtf8();
    if (document_.EraseMember(rapidjson::Value(rapidjson::StringRef(
            utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()))))) {
        save();
    }
}

void JsonFileUserDefaults::save() {
    if (!persistent_) {
        return;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    document_.Accept(writer);
    QByteArray bytes = json::toByteArray(buffer);
    bytes.append('\n');
    lastWriteSucceeded_ = AtomicFile::makePrivateDirectories(QFileInfo(path_).absolutePath()) &&
                          AtomicFile::write(path_, bytes, 0600);
}

} // namespace vellomira
