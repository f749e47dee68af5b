/* A host program that uses what the web page shows besides the display: a
 * message box (a port that cannot be opened), the printer (a DOS-866 line),
 * the buzzer, and a saved counter of its runs written by the exit path. */
#include <mirtel.h>
#include <pthread.h>
#include <stdio.h>

__attribute__((section(".SVDATA"))) unsigned char runs[4];

static const char kMenu[] = "DEVICE\rBox\rPrint\rBeep\r";

static void* terminal_thread(void* unused) {
    (void)unused;
    FirstInit();
    ++runs[0];
    MirtelConfigurePort(0, 1, "/nonexistent/port");
    for (;;) {
        /* The menu stays on the display while the item does its work. */
        int item = Menu_Rus(kMenu, 0);
        const char* done = "CANCELLED";
        if (item == 1) {
            RS_Init(0, 9600, 8, 0); /* shows "COM-port error" until answered */
            done = "BOX ANSWERED";
        } else if (item == 2) {
            PrtStrCR("\x97\x85\x8A 42"); /* the receipt's word in DOS-866 */
            done = "PRINTED";
        } else if (item == 3) {
            OS_Beep(200);
            done = "BEEPED";
        }
        ClearScreen();
        display_uni(done, "");
        GetChar(dummy_loop);
    }
    return NULL;
}

int main(void) {
    if (!CreateTerminalWindow()) return 1;
    pthread_t terminal;
    if (pthread_create(&terminal, NULL, terminal_thread, NULL) != 0) return 1;
    MirtelRunMessageLoop();
    _SwitchOff();
}
