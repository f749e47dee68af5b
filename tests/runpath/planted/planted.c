/* A library planted in the folder a program is started in, under the name of
 * a library the program loads: if it is ever loaded, it says so. */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void planted_library_loaded(void) {
    static const char line[] = "PLANTED LIBRARY LOADED\n";
    if (write(2, line, sizeof line - 1) < 0) {
    }
    int fd = open("planted-library-ran", O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
}
