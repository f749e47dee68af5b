// The settings file: read at start, rewritten after every change.
#pragma once

namespace app {

// Empties the connection list, puts the host tables in their initial state
// and reads the settings file.
void settings_start();
// Writes all settings to the settings file.
void settings_save();

}  // namespace app
