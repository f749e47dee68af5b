// Korvant: the terminal's communication-settings program.
#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "folder_lock.h"
#include "main_loop.h"
#include "os.h"
#include "startup.h"

namespace {

// Printed ahead of the help on standard output, and after the complaint about a wrong argument on
// standard error.
constexpr const char* kUsage = "usage: korvant [--help | --version]\n";

// One string made of adjacent literals, so each line has to carry its own line end. The exit codes
// listed here include those main returns itself, such as 2 for wrong arguments and 3 when os::bind
// fails; a change to one has to be made in both places.
constexpr const char* kHelp =
    "Korvant configures the communication settings of the fuel-card payment\n"
    "terminal that the Mirtel library emulates: its connections, host tables and\n"
    "automatic-collection schedule, through the emulated display and keypad.\n"
    "\n"
    "Front-ends (chosen at start):\n"
    "  sdl       a window, where a display is available (DISPLAY, WAYLAND_DISPLAY)\n"
    "  tty       the terminal it runs in, where there is no display: half blocks\n"
    "            from 128 x 34 characters, braille from 64 x 17; Ctrl+Q closes\n"
    "  headless  no screen; plays a key script (MIRTEL_SCRIPT)\n"
    "  web       a page in a browser, only when asked for: prints the address to\n"
    "            open, with its access token\n"
    "With none of sdl, tty and headless at hand it stops with exit code 2.\n"
    "\n"
    "Environment:\n"
    "  MIRTEL_FRONTEND=sdl|tty|web|headless  force a front-end\n"
    "  MIRTEL_WEB=HOST:PORT              the web front-end's address (127.0.0.1:8128)\n"
    "  MIRTEL_WEB_TOKEN=TOKEN            its access token (random by default)\n"
    "  MIRTEL_SCRIPT=FILE                play a key script (- for standard input)\n"
    "  MIRTEL_RECORD=FILE                record the session into FILE as a key script\n"
    "  PELLISTO_CLOCK='YYYY-MM-DD HH:MM:SS'  fix the host's date and time\n"
    "  MIRTEL_SCALE=1...8                the window's dot size (2; Ctrl+Plus and\n"
    "                                    Ctrl+Minus change it while it runs)\n"
    "  MIRTEL_TTY=blocks|braille         keep the tty front-end to one picture\n"
    "  COLORTERM=truecolor, TERM=*256color*, NO_COLOR  colours of the tty front-end\n"
    "F12 in the window or the terminal saves the display as\n"
    "screenshot-YYYYMMDD-HHMMSS.png in the current directory.\n"
    "\n"
    "Files, in the current directory:\n"
    "  Terminal.ini  read at start: [Application] TerminalStackSize, PriorityClass\n"
    "                (Idle, Normal, High, Realtime); [Operator] Apn, Account (the\n"
    "                access point and login of new GPRS, Ethernet, PPP connections)\n"
    "  CSET          the settings file, written after every change\n"
    "  CSTM          settings to start from when CSET is missing or damaged (copied\n"
    "                into CSET, then deleted)\n"
    "  RAM           the terminal's working data\n"
    "  Check.txt     receipt-printer output, appended\n"
    "\n"
    "Exit codes:\n"
    "  0    switched off, the window closed, or SIGINT, SIGTERM, SIGHUP\n"
    "  1    a key script failed or cannot be read (headless: also a bad MIRTEL_SCALE)\n"
    "  2    wrong arguments; a bad MIRTEL_FRONTEND, MIRTEL_TTY, MIRTEL_SCALE (in\n"
    "       the window), MIRTEL_WEB, MIRTEL_WEB_TOKEN or PELLISTO_CLOCK; no front-end\n"
    "       can start (headless without a key script, the web port taken); a\n"
    "       MIRTEL_RECORD file that cannot be made\n"
    "  3    the host services (libpellisto.so) or a call of the emulator library\n"
    "       are missing\n"
    "  4    the connection to the display was lost\n"
    "  5    the fatal error: the settings file cannot be written (why on standard error)\n"
    "  6    CSET or CSTM is there but cannot be read (why on standard error)\n"
    "  7    another korvant is running in this folder\n"
    "  255  the terminal thread cannot be started\n";

}  // namespace

// Answers the command line first, so help, version and argument errors work without the folder
// lock or the emulator library. A normal start then takes the lock, binds the library, reads the
// start settings and hands over to run_program, whose result becomes the exit code. Each step that
// fails ends the program before the next one begins.
int main(int argc, char** argv) {
    // The option counts only as the sole argument; "--help x" falls through to the complaint
    // below.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvant %s\n", app::program_version());
        return 0;
    }
    // Whatever reaches this point is wrong: an unknown first word, or a known option with
    // something after it.
    if (argc > 1) {
        // --help and --version stand alone: after them, the next word is the wrong one.
        bool known = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
        // "--foo" gives unknown argument "--foo", while "--help x" gives unexpected argument "x".
        // Index 2 exists whenever known is true, because a known option standing alone has already
        // returned above.
        std::fprintf(stderr, "korvant: %s argument \"%s\"\n%s", known ? "unexpected" : "unknown",
                     argv[known ? 2 : 1], kUsage);
        return 2;
    }
    // Few threads that allocate little: one malloc arena for them all, rather
    // than each mapping (and faulting in) an arena of its own at start.
    mallopt(M_ARENA_MAX, 1);
    // Taken before anything reads or writes the settings files, which lie in the current
    // directory, so a second copy started in the same folder stops here without touching them.
    if (!app::folder_lock_take()) return app::kExitFolderInUse;
    // The os:: calls that the screens make go through this binding, so it has to succeed before
    // run_program starts.
    if (!os::bind()) return 3;
    // The path is relative to the current directory, so the folder the program is started from
    // decides which settings it gets. The file is read in full before run_program is entered.
    return app::run_program(app::read_startup_settings("./Terminal.ini"));
}
