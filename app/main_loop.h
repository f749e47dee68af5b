// The terminal thread's whole life after the reset.
#pragma once

namespace app {

[[noreturn]] void main_loop();

}  // namespace app
