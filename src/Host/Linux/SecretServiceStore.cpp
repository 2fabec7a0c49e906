#include "Host/Linux/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vellomira {

namespace {

// Items are matched by their two attributes alone, so that the same item can be inspected
// with the desktop's own tools (secret-tool lookup service … account …).
const SecretSchema schema = {
    "app.vellomira.Secret",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
    GError** out() {
        g_clear_error(&error);
        return &error;
    }
};

template <typename T>
struct ObjectRef {
    T* object = nullptr;
    explicit ObjectRef(T* taken = nullptr) : object(taken) {}
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ~ObjectRef() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

Attributes attributesFor(const QString& service, const QString& account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    return Attributes(secret_attributes_build(&schema, "service", serviceText.constData(),
                                              "account", accountText.constData(), nullptr),
                      &g_hash_table_unref);
}

// The items with the attributes, oldest first (the creation time has whole seconds, so the
// object path breaks ties): every process that sees the same items picks the same first one.
struct Found {
    bool ok = false;
    std::vector<SecretItem*> items;
    GList* list = nullptr;
    ~Found() { g_list_free_full(list, g_object_unref); }
};

void search(SecretService* service, GHashTable* attributes, Found& found) {
    ErrorHolder error;
    found.list = secret_service_search_sync(
        service, &schema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        error.out());
    if (error.error != nullptr) {
        return;
    }
    for (GList* node = found.list; node != nullptr; node = node->next) {
        found.items.push_back(static_cast<SecretItem*>(node->data));
    }
    std::sort(found.items.begin(), found.items.end(), [](SecretItem* a, SecretItem* b) {
        const guint64 createdA = secret_item_get_created(a);
        const guint64 createdB = secret_item_get_created(b);
        if (createdA != createdB) {
            return createdA < createdB;
        }
        return std::strcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(a)),
                           g_dbus_proxy_get_object_path(G_DBUS_PROXY(b))) < 0;
    });
    found.ok = true;
}

SecretStore::ReadResult readFirst(const Found& found) {
    if (!found.ok) {
        return {SecretStore::ReadStatus::failed, {}};
    }
    if (found.items.empty()) {
        return {SecretStore::ReadStatus::missing, {}};
    }
    SecretItem* item = found.items.front();
    if (secret_item_get_locked(item)) {
        return {SecretStore::ReadStatus::failed, {}};
    }
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) {
        return {SecretStore::ReadStatus::failed, {}};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray data(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return {SecretStore::ReadStatus::found, std::move(data)};
}

SecretService* connect() {
    ErrorHolder error;
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
}

// The collection new items go to, while it is unlocked; null otherwise, or when there is none.
// Asking for it never prompts, nor makes one.
SecretCollection* unlockedDefaultCollection(SecretService* connection) {
    ErrorHolder error;
    SecretCollection* collection = secret_collection_for_alias_sync(
        connection, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out());
    if (collection != nullptr && secret_collection_get_locked(collection)) {
        g_object_unref(collection);
        return nullptr;
    }
    return collection;
}

} // namespace

SecretStore::ReadResult SecretServiceStore::read(const QString& service, const QString& account) {
    ObjectRef<SecretService> connection(connect());
    if (connection.object == nullptr) {
        return {ReadStatus::failed, {}};
    }
    const Attributes attributes = attributesFor(service, account);
    Found found;
    search(connection.object, attributes.get(), found);
    return readFirst(found);
}

bool SecretServiceStore::canAdd() {
    ObjectRef<SecretService> connection(connect());
    if (connection.object == nullptr) {
        return false;
    }
    const ObjectRef<SecretCollection> collection(unlockedDefaultCollection(connection.object));
    return collection.object != nullptr;
}

SecretStore::AddStatus SecretServiceStore::add(const QString& service, const QString& account,
                                               const QByteArray& data) {
    ObjectRef<SecretService> connection(connect());
    if (connection.object == nullptr) {
        return AddStatus::failed;
    }
    const Attributes attributes = attributesFor(service, account);
    {
        Found existing;
        search(connection.object, attributes.get(), existing);
        if (!existing.ok) {
            return AddStatus::failed;
        }
        if (!existing.items.empty()) {
            return AddStatus::duplicate;
        }
    }

    ObjectRef<SecretCollection> collection(unlockedDefaultCollection(connection.object));
    if (collection.object == nullptr) {
        return AddStatus::failed;
    }
    ErrorHolder error;
    SecretValue* value =
        secret_value_new(data.constData(), data.size(), "application/octet-stream");
    const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    // Created beside any item that appeared meanwhile rather than over it: the Secret Service
    // would otherwise replace another process's key that this process never saw.
    ObjectRef<SecretItem> created(
        secret_item_create_sync(collection.object, &schema, attributes.get(), label.constData(),
                                value, SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
    secret_value_unref(value);
    if (created.object == nullptr) {
        return AddStatus::failed;
    }

    Found after;
    search(connection.object, attributes.get(), after);
    if (!after.ok || after.items.size() <= 1) {
        return AddStatus::added;
    }
    const char* ours = g_dbus_proxy_get_object_path(G_DBUS_PROXY(created.object));
    if (std::strcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(after.items.front())), ours) == 0) {
        return AddStatus::added;
    }
    // Another process added its item first: it stays, ours goes.
    secret_item_delete_sync(created.object, nullptr, error.out());
    return AddStatus::duplicate;
}

} // namespace vellomira
