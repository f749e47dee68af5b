// Loading the key-script driver (MIRTEL_SCRIPT) beside the library.
#pragma once

namespace mirtel {

// When the headless front-end runs and MIRTEL_SCRIPT names a script ("-" for
// standard input), loads the driver module from beside the library and starts
// it; a driver that cannot be loaded ends the run with exit code 1.
void script_start_if_asked();

}  // namespace mirtel
