#include "Host/Linux/KeyFile.h"

#include <glib.h>

namespace vellomira {

void KeyFile::Free::operator()(GKeyFile* file) const {
    g_key_file_free(file);
}

KeyFile::KeyFile(const QByteArray& text) : file_(g_key_file_new()) {
    // Every language is kept: the index reads names in the session's languages, which need not
    // be this process's.
    if (!g_key_file_load_from_data(file_.get(), text.constData(), gsize(text.size()),
                                   G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
        file_.reset();
    }
}

bool KeyFile::hasGroup(const QString& group) const {
    return file_ && g_key_file_has_group(file_.get(), group.toUtf8().constData());
}

std::optional<QString> KeyFile::value(const QString& group, const QString& key) const {
    if (!file_) {
        return std::nullopt;
    }
    gchar* found = g_key_file_get_string(file_.get(), group.toUtf8().constData(),
                                         key.toUtf8().constData(), nullptr);
    if (found == nullptr) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(found);
    g_free(found);
    return text;
}

std::optional<QString> KeyFile::localized(const QString& group, const QString& key,
                                          const QStringList& languages) const {
    for (const QString& language : languages) {
        if (auto found = value(group, key + QLatin1Char('[') + language + QLatin1Char(']'))) {
            return found;
        }
    }
    return value(group, key);
}

bool KeyFile::isTrue(const QString& group, const QString& key) const {
    return file_ && g_key_file_get_boolean(file_.get(), group.toUtf8().constData(),
                                           key.toUtf8().constData(), nullptr);
}

} // namespace vellomira
