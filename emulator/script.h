// Loading the key-script driver (MIRTEL_SCRIPT) beside the library.
#pragma once

namespace mirtel {

// When MIRTEL_RECORD names a file, records the session into it (any
// front-end); when the headless front-end runs and MIRTEL_SCRIPT names a
// script ("-" for standard input), plays it. Both live in the driver module
// beside the library; one that cannot be loaded ends the run with exit code
// 1, a recording that cannot be made with 2.
void script_start_if_asked();

}  // namespace mirtel
