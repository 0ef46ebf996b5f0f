#include "ScreenReader.h"

#include <dlfcn.h>

namespace pvplatform {

namespace {

constexpr char kSchema[] = "org.gnome.desktop.a11y.applications";
constexpr char kKey[] = "screen-reader-enabled";

// GIO is loaded at run time: the platform layer does not link against it, and a
// desktop without it simply has no setting to read.
struct Gio {
    void* (*sourceGetDefault)();
    void* (*sourceLookup)(void* source, const char* schema, int recursive);
    int (*schemaHasKey)(void* schema, const char* key);
    void (*schemaUnref)(void* schema);
    void* (*settingsNewFull)(void* schema, void* backend, const char* path);
    int (*getBoolean)(void* settings, const char* key);
    void (*objectUnref)(void* object);

    bool Load() {
        void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!gio) {
            return false;
        }
        // The library stays loaded: GLib's type system cannot be unloaded.
        return Bind(gio, "g_settings_schema_source_get_default", sourceGetDefault) &&
               Bind(gio, "g_settings_schema_source_lookup", sourceLookup) &&
               Bind(gio, "g_settings_schema_has_key", schemaHasKey) &&
               Bind(gio, "g_settings_schema_unref", schemaUnref) &&
               Bind(gio, "g_settings_new_full", settingsNewFull) &&
               Bind(gio, "g_settings_get_boolean", getBoolean) && Bind(gio, "g_object_unref", objectUnref);
    }

    template <typename F>
    static bool Bind(void* library, const char* name, F& function) {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }
};

}  // namespace

bool DesktopScreenReaderEnabled() {
    Gio gio{};
    if (!gio.Load()) {
        return false;
    }
    void* source = gio.sourceGetDefault();
    if (!source) {
        return false;
    }
    // Asking GSettings for a schema that is not installed aborts the process,
    // so the schema and its key are looked up first.
    void* schema = gio.sourceLookup(source, kSchema, 1);
    if (!schema) {
        return false;
    }
    bool enabled = false;
    if (gio.schemaHasKey(schema, kKey)) {
        if (void* settings = gio.settingsNewFull(schema, nullptr, nullptr)) {
            enabled = gio.getBoolean(settings, kKey) != 0;
            gio.objectUnref(settings);
        }
    }
    gio.schemaUnref(schema);
    return enabled;
}

}  // namespace pvplatform
