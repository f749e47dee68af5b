// The terminal thread's whole life after the reset: the catalogue, the
// settings, the main menu, the finish confirmation and switching off.
#pragma once

namespace app {

[[noreturn]] void main_loop();
// The program's version, as the finish confirmation shows it.
const char* program_version();
// The main menu of connection settings; returns 0 when the operator leaves it.
int main_menu();

}  // namespace app
