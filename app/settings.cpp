#include "settings.h"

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
    // A file that is there but cannot be read is never taken for a missing
    // one: the defaults would replace it at the first save.
    if (handle == QLV_UNREADABLE) start_refused("CSET", QLV_Error());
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
    if (handle == QLV_UNREADABLE) start_refused("CSTM", QLV_Error());
    if (handle <= 0) return;
    // "CSTM" takes the place of "CSET": copied through the file API's
    // rewrite, which treats "CSET" as every save does (a link followed, mode
    // and owner kept, a file that may not be written left alone), then
    // deleted once "CSET" holds it.
    const int to = QLV_Open("CSET", QLV_MODE_REWRITE);
    bool copied = to >= 0;
    char buffer[4096];
    for (int n; copied && (n = QLV_Read(handle, buffer, sizeof buffer)) > 0;)
        copied = QLV_Write(to, buffer, n) == 0;
    if (to >= 0) copied = QLV_Close(to) == 0 && copied;
    QLV_Close(handle);
    if (copied) QLV_Delete("CSTM");
    settings_load();
}

void settings_save() {
    const int handle = QLV_Open("CSET", QLV_MODE_REWRITE);
    if (handle < 0) fatal_error(1, handle, "CSET", QLV_Error());
    settings_version = kSettingsVersion;
    // The results of the writes are not looked at: the file API keeps the
    // previous "CSET" when a write failed.
    TFileStream s(handle);
    settings_write(s);
}

}  // namespace app
