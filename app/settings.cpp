#include "settings.h"

#include <cstdio>

#include "SvRAM.h"
#include "collect_values.h"
#include "host_tables.h"
#include "operator_defaults.h"
#include "ranvik.h"
#include "settings_format.h"
#include "streams.h"

namespace app {

using ConnEditors::TFileStream;

uint16_t settings_version = kSettingsVersion;

namespace {

void reset_session_calls() {
    session_calls_made = 0;
    ram_image_save();
}

}  // namespace

void settings_defaults() {
    settings_version = kSettingsVersion;
    collect_values_defaults();
    if (session_calls_made >= 3) reset_session_calls();
}

bool settings_load() {
    const int handle = QLV_Open("CSET", QLV_MODE_READ);
    if (handle < 0) {
        settings_defaults();
        return false;
    }
    TFileStream s(handle);  // closes the file on every way out
    uint16_t version = 0;
    if (!settings_read_header(s, version)) {
        settings_defaults();
        return false;
    }
    settings_version = version;
    if (limit_by_calls == 1 && session_calls_made >= calls_per_session) reset_session_calls();
    settings_read_body(s, version, connection_create);
    return true;
}

void settings_start() {
    operator_defaults_read("./Terminal.ini");
    connections_clear();
    if (settings_load()) return;
    const int handle = QLV_Open("CSTM", QLV_MODE_TEST);
    if (handle <= 0) return;
    QLV_Close(handle);
    // One rename puts "CSTM" in the place of "CSET" in one step.
    std::rename("CSTM", "CSET");
    settings_load();
}

void settings_save() {
    const int handle = QLV_Open("CSET", QLV_MODE_REWRITE);
    if (handle < 0) fatal_error(1, handle);
    settings_version = kSettingsVersion;
    // The results of the writes are not looked at: the file API keeps the
    // previous "CSET" when a write failed.
    TFileStream s(handle);
    settings_write(s);
}

}  // namespace app
