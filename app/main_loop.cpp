#include "main_loop.h"

#include <unistd.h>

#include <cstdio>

#include "catalogue.h"
#include "host_screens.h"
#include "menu_builder.h"
#include "os.h"
#include "settings.h"
#include "value_entry.h"

namespace app {
namespace {

constexpr char kVersion[] = "6.06.73983.0025";

constexpr uint16_t kWaitMessage = 32;      // "ЖДИТЕ..."
constexpr uint16_t kTitleMessage = 157;    // "НАСТР. ПОДКЛЮЧ."
constexpr uint16_t kConnections = 994;     // "Подключения"
constexpr uint16_t kCollection = 995;      // "Инкассация"
constexpr uint16_t kAuthorisation = 996;   // "Авторизация"
constexpr uint16_t kFinishMessage = 1174;  // "Завершить" / "настройку?"

void build_main_menu() {
    menu_begin();
    menu_title(kTitleMessage);
    menu_add(always, connections_screen, 1, kConnections);
    menu_add(always, collect_screen, 1, kCollection);
    menu_add(always, auth_screen, 1, kAuthorisation);
    menu_add_exit();
}

// The version on the top row: the small font drops the first two blanks, so
// the text starts at cell 3 after one blank.
void show_version() {
    char line[40] = {};
    std::snprintf(line, sizeof line, "   %s", kVersion);
    os::display_small_2(line, 0, 0, 0);
}

}  // namespace

int main_menu() {
    build_main_menu();
    int result = os::Menu_Rus(menu_text, 0);
    while (!menu_is_exit(result)) {
        menu_dispatch(result);
        build_main_menu();
        result = os::Menu_Rus(menu_text, result - 1);
    }
    return 0;
}

void main_loop() {
    msg_init();
    os::ClearScreen();
    msg_show(kWaitMessage);
    settings_start();
    for (;;) {
        main_menu();
        os::ClearScreen();
        msg_show(kFinishMessage);
        show_version();
        if (ask_confirm("", "")) break;
        os::ClearScreen();
    }
    settings_save();
    os::_OffEnable();
    os::_SwitchOff();
    // The window thread ends the process; this thread has nothing more to do.
    for (;;) pause();
}

}  // namespace app
