// Korvant: the terminal's communication-settings program.
#include "os.h"
#include "startup.h"

int main() {
    if (!os::bind()) return 3;
    return app::run_program(app::read_startup_settings("./Terminal.ini"));
}
