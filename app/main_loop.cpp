// Placeholder until the main loop is built: the terminal waits.
#include "main_loop.h"

#include <unistd.h>

namespace app {

void main_loop() {
    for (;;) pause();
}

}  // namespace app
