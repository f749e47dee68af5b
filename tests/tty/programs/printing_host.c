/* A host program that writes to its standard output and error while the
 * picture is shown, as a program it starts may too; Ctrl+Q closes it. */
#include <mirtel.h>
#include <pthread.h>
#include <stdio.h>

static void* terminal_thread(void* unused) {
    (void)unused;
    FirstInit();
    display_uni("DRAWN", "");
    printf("PRINTED-WHILE-DRAWN\n");
    fflush(stdout);
    fprintf(stderr, "ERROR-WHILE-DRAWN\n");
    for (;;) GetChar(dummy_loop);
    return NULL;
}

int main(void) {
    if (!CreateTerminalWindow()) return 1;
    pthread_t terminal;
    if (pthread_create(&terminal, NULL, terminal_thread, NULL) != 0) return 1;
    MirtelRunMessageLoop();
    _SwitchOff();
}
