// The settings file "CSET": the automatic-collection values, the connections
// and both host tables, read at start and rewritten whole after every change.
// Versions 1 ... 7 are read; version 7 is written. "CSTM", a file of the same
// format, replaces "CSET" when that cannot be read.
#pragma once

#include <cstdint>

namespace app {

inline constexpr uint16_t kSettingsVersion = 7;

// The format version of the settings in memory: 7 after the defaults and
// after every save, the file's version after a load.
extern uint16_t settings_version;

// Reads the operator defaults from ./Terminal.ini, empties the connection list
// and loads "CSET"; when that fails and "CSTM" exists, "CSTM" becomes "CSET"
// and is loaded. A "CSET" or "CSTM" that is there but cannot be read ends the
// program (start_refused) before anything is written.
void settings_start();
// Reads "CSET". False (with the collection defaults set) when the file is
// missing (or a folder) or its header unreadable or of another version; true otherwise,
// keeping whatever could be read of a damaged or cut file. Afterwards each
// host table refers to every connection exactly once.
bool settings_load();
// Sets the automatic-collection values to their defaults; resets the
// session's call count in the RAM image (and saves the image) when it is 3
// or more. Connections and host tables are not touched.
void settings_defaults();
// Writes all settings to "CSET"; a file that cannot be opened for writing is
// a fatal error, which ends the program.
void settings_save();

}  // namespace app
