// The key-script driver of the headless front-end (MIRTEL_SCRIPT).
#pragma once

namespace mirtel {

// Starts the driver thread when the headless front-end runs and MIRTEL_SCRIPT
// names a script ("-" for standard input).
void script_start_if_asked();

}  // namespace mirtel
