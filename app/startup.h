// Start-up settings from Terminal.ini and the two threads of the program.
#pragma once

#include <string>

namespace app {

enum class PriorityClass { Idle, Normal, High, Realtime };

struct StartupSettings {
    unsigned stack_size = 64;  // the terminal thread's stack reservation, as written
    PriorityClass priority = PriorityClass::Normal;
};

// "Application": "TerminalStackSize" (0 becomes 64) and "PriorityClass".
StartupSettings read_startup_settings(const char* path);
// The priority text cut at its first blank, then at its first ";", upper-cased, matched.
PriorityClass match_priority_class(const std::string& text);
// The stack the terminal thread really gets: the setting, but never below the
// floor that the application needs nor above a sane ceiling.
unsigned long terminal_stack_bytes(unsigned setting);

// The process entry's work after the settings are read; does not return.
// Without a window it ends with exit code 2, without a terminal thread 255.
int run_program(const StartupSettings& settings);

}  // namespace app
