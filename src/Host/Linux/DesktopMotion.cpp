#include "Host/Linux/DesktopMotion.h"

#include <gio/gio.h>

namespace vellomira::DesktopMotion {

bool isReduced() {
    static constexpr const char* schemaID = "org.gnome.desktop.interface";
    static constexpr const char* key = "enable-animations";
    // GSettings stops the program when asked for a schema or key that is not installed, so
    // both are looked up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return false;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaID, TRUE);
    if (schema == nullptr) {
        return false;
    }
    const bool hasKey = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    if (!hasKey) {
        return false;
    }
    GSettings* settings = g_settings_new(schemaID);
    const bool animations = g_settings_get_boolean(settings, key);
    g_object_unref(settings);
    return !animations;
}

} // namespace vellomira::DesktopMotion
