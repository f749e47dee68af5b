/* A small terminal program on the Mirtel library, built against an installed
 * copy: a menu, a PIN entry and a line on the receipt printer.
 *
 * The source is UTF-8; the display takes DOS-866, so it is compiled with
 * -fexec-charset=CP866 (CMakeLists.txt, Makefile) and its Russian texts
 * reach the display as the terminal's own letters.
 *
 * The thread that creates the window pumps its messages; a second thread is
 * the terminal thread and makes every other call. */
#include <mirtel.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

static const char kMenu[] = "PAYMENT DEMO\rPay\rExit\r";

static void* terminal_thread(void* unused) {
    (void)unused;
    FirstInit();
    for (;;) {
        int item = Menu_Rus(kMenu, 0);
        if (item != 1) break; /* Cancel (0) or Exit (2) */
        char pin[13] = "";
        if (enter_pin("Enter PIN", "PIN:", "PIN", pin, 4, dummy_loop) != 0) continue;
        char line[32];
        snprintf(line, sizeof line, "PAID, PIN OF %u DIGITS", (unsigned)strlen(pin));
        PrtStrCR(line);
        ClearScreen();
        display_uni("Оплачено", "Any key: menu");
        GetChar(dummy_loop);
    }
    _SwitchOff();
    return NULL;
}

int main(void) {
    if (!CreateTerminalWindow()) return 1;
    pthread_t terminal;
    if (pthread_create(&terminal, NULL, terminal_thread, NULL) != 0) return 1;
    /* The window closed: end through the library's exit path, which stops
     * the terminal thread first. Returning from main instead would run the
     * library's static destructors under the terminal thread still waiting. */
    MirtelRunMessageLoop();
    _SwitchOff();
}
