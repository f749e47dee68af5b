// Library start (when the library is loaded) and stop (when the process ends).
#include "lifecycle.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "display.h"
#include "keyboard.h"
#include "saved_data.h"
#include "timers.h"

namespace mirtel {
namespace {

__attribute__((constructor)) void library_start() {
    saved_data_load();
    keyboard_load();
    timers_load();
}

__attribute__((destructor)) void library_unload() {
    library_stop();
}

}  // namespace

void library_stop() {
    static std::atomic<bool> stopped{false};
    if (stopped.exchange(true)) return;
    saved_data_save();
    timers_unload();
    // The windows belong to the window thread; from any other thread (a key
    // script that failed, say) the process ends without taking them down,
    // and only the front-end puts its screen back.
    if (pw::is_window_thread())
        window_stop();
    else
        pw::shutdown();
}

void end_process(int exit_code) {
    library_stop();
    std::fflush(nullptr);
    _exit(exit_code);
}

}  // namespace mirtel
