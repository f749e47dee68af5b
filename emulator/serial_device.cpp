// Serial devices and named pipes of the port table.
//
// A device is a tty opened for this process alone (an exclusive lock on it,
// and the tty's exclusive mode against other openers; a tty another process
// holds in exclusive mode is in use, also for root) and never as the
// controlling terminal. Its line is made raw: a tty's line editing, echo and
// character translation would change the bytes, and the terminal's own ports
// have none of them. The line settings go through termios2 so that rates
// without a standard constant can be set too.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "serial_port.h"

namespace mirtel::serial {
namespace {

struct Speed {
    unsigned rate;
    unsigned code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

unsigned speed_code(unsigned rate) {
    for (const Speed& s : kSpeeds)
        if (s.rate == rate) return s.code;
    return BOTHER;
}

const char* open_error(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "Port not found.";
        case EBUSY:
        case EWOULDBLOCK:
            return "Port is already used.";
        default:
            return "Cannot open port.";
    }
}

// The line as the terminal's ports have it: the given rate, data bits and
// parity, one stop bit, parity checked, no flow control of either kind, the
// modem lines ignored; raw input and output. False for data bits or a parity
// the line cannot take.
bool set_line(termios2& t, unsigned baud, unsigned data_bits, unsigned parity) {
    tcflag_t size;
    switch (data_bits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return false;
    }
    tcflag_t parity_flags;
    switch (parity) {
        case 0:  // none
            parity_flags = 0;
            break;
        case 1:  // odd
            parity_flags = PARENB | PARODD;
            break;
        case 2:  // even
            parity_flags = PARENB;
            break;
        case 3:  // mark
            parity_flags = PARENB | CMSPAR | PARODD;
            break;
        case 4:  // space
            parity_flags = PARENB | CMSPAR;
            break;
        default:
            return false;
    }
    if (baud == 0) return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
    t.c_iflag |= INPCK;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                        CBAUD | (CBAUD << IBSHIFT));
    unsigned code = speed_code(baud);
    t.c_cflag |= size | parity_flags | CREAD | CLOCAL | code | (code << IBSHIFT);
    t.c_ispeed = t.c_ospeed = baud;
    // Reads return at once with what has come; the waits are ours.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
}

// Waits for input for at most `ms` (negative: no limit); true when there is some.
bool wait_input(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// Reads what is there now, up to `size`; 0 when nothing or an error.
unsigned read_now(int fd, unsigned char* buffer, unsigned size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
}

}  // namespace

const char* device_open(Port& p, unsigned baud, unsigned data_bits, unsigned parity) {
    int fd = ::open(p.name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return open_error(errno);
    p.handle = fd;
    // A tty in exclusive mode belongs to whoever set it. The opening itself
    // refuses others, but not a privileged process: ask the tty.
    int held = 0;
    if (::ioctl(fd, TIOCGEXCL, &held) == 0 && held) return "Port is already used.";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return open_error(errno);
    // Not every device knows it; the lock above is what counts among us.
    p.exclusive = ::ioctl(fd, TIOCEXCL) == 0;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return "Cannot open port.";

    termios2 t;
    if (::ioctl(fd, TCGETS2, &t) != 0) return "Cannot get port status.";
    if (!set_line(t, baud, data_bits, parity) || ::ioctl(fd, TCSETS2, &t) != 0)
        return "Cannot change port status.";
    // DTR and RTS dropped; a line without modem lines (a pseudo-terminal)
    // refuses this, which changes nothing.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);

    // A tty has no time-outs of its own: the entry keeps them. Reads return
    // at once with what has come; the write time-outs stay as they were.
    p.timeouts.read_interval = kAllOnes;
    p.timeouts.read_multiplier = 0;
    p.timeouts.read_constant = 0;
    return nullptr;
}

// Reads under the entry's time-outs, as a serial device does: read interval
// all ones with no total time-out returns at once; otherwise the read ends
// when the wanted bytes have come, when the total time-out (multiplier x
// wanted + constant) has passed, or when the gap after a byte is longer than
// the read interval.
unsigned device_read(Port& p, unsigned char* buffer, unsigned wanted) {
    const Timeouts& t = p.timeouts;
    if (t.read_interval == kAllOnes && t.read_multiplier == 0 && t.read_constant == 0)
        return read_now(p.handle, buffer, wanted);
    // Cut at about 35 years, which the clock still counts in nanoseconds:
    // a longer total (-1 as the time-out of a long read) would wrap it into
    // the past and end the read at once.
    constexpr uint64_t kLongestMs = uint64_t{1} << 40;
    uint64_t total_ms = uint64_t{t.read_multiplier} * wanted + t.read_constant;
    if (total_ms > kLongestMs) total_ms = kLongestMs;
    bool has_total = t.read_multiplier != 0 || t.read_constant != 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(total_ms);
    bool has_interval = t.read_interval != 0 && t.read_interval != kAllOnes;
    unsigned got = 0;
    while (got < wanted) {
        int ms = has_total ? ms_until(deadline) : -1;
        if (got > 0 && has_interval && (ms < 0 || t.read_interval < static_cast<unsigned>(ms)))
            ms = static_cast<int>(t.read_interval > 0x7FFFFFFF ? 0x7FFFFFFF : t.read_interval);
        if (!wait_input(p.handle, ms)) break;
        unsigned n = read_now(p.handle, buffer + got, wanted - got);
        if (n == 0) break;  // hung up
        got += n;
    }
    return got;
}

bool device_drain(int fd) {
    return ::ioctl(fd, TCSBRK, 1) == 0;
}

const char* pipe_open(Port& p) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, p.name, std::strlen(p.name));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "Cannot open port.";
    p.handle = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return open_error(errno);
    // Byte reads that wait for the first byte.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return "Cannot set pipe mode.";
    return nullptr;
}

}  // namespace mirtel::serial
