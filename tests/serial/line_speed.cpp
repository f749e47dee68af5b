// The line speed a tty keeps, read through termios2 (its header cannot sit
// beside <termios.h>).
#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned tty_output_speed(int fd) {
    termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}
