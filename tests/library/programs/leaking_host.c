/* A host program that ends as the terminal does, through _SwitchOff on its
 * terminal thread; with the argument "leak" it first loses 4096 bytes. */
#include <mirtel.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

static int g_leak;
static void* volatile g_sink;

/* On a thread of its own that has ended by the time the process does, so
 * that no stack still holds the pointer. */
static void* lose_memory(void* unused) {
    (void)unused;
    g_sink = malloc(4096);
    g_sink = NULL;
    return NULL;
}

static void* terminal_thread(void* unused) {
    (void)unused;
    FirstInit();
    if (g_leak) {
        pthread_t leaker;
        if (pthread_create(&leaker, NULL, lose_memory, NULL) == 0) pthread_join(leaker, NULL);
    }
    _SwitchOff();
}

int main(int argc, char** argv) {
    g_leak = argc > 1 && strcmp(argv[1], "leak") == 0;
    if (!CreateTerminalWindow()) return 1;
    pthread_t terminal;
    if (pthread_create(&terminal, NULL, terminal_thread, NULL) != 0) return 1;
    MirtelRunMessageLoop();
    _SwitchOff();
}
