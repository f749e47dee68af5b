// The port emulator program: serves a virtual serial port of the terminal
// emulator library by bridging it to a pseudo-terminal or to a TCP port on
// the loopback address, so that ordinary tools can watch or answer the
// terminal program's serial traffic.
//
//   port-emulator [--pty [--link PATH] | --tcp PORT] NUMBER -hWnd=FD -hMutex=FD
//
// The library starts it with the last three arguments; the entry's name
// gives the first ones. --pty (the default) prints the pseudo-terminal's path
// on standard output, or makes PATH a symbolic link to it. --tcp prints
// 127.0.0.1:PORT (PORT 0: a free one) and serves one client at a time; bytes
// sent while no client is connected are dropped. The program ends when the
// library closes the port (end of file on FD of -hWnd), or on SIGTERM,
// SIGINT or SIGHUP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "port_messages.h"

namespace {

using namespace port_messages;

constexpr size_t kMaxPending = 64 * 1024;

struct Options {
    bool tcp = false;
    int tcp_port = 0;
    std::string link;
    int number = -1;
    int window = -1;
    int mutex = -1;
};

constexpr const char* kUsage =
    "usage: port-emulator [--pty [--link PATH] | --tcp PORT] NUMBER -hWnd=FD -hMutex=FD\n";

constexpr const char* kHelp =
    "Serves a virtual serial port of a terminal program on the Mirtel library: the\n"
    "library starts it for a port configured as a virtual port (kind 2), adding\n"
    "the last three arguments, and bridges the port's bytes to a pseudo-terminal\n"
    "or a TCP port on the loopback address, so that ordinary tools can watch or\n"
    "answer the serial traffic.\n"
    "\n"
    "Options:\n"
    "  --pty          a raw pseudo-terminal (the default); its path is printed on\n"
    "                 standard output\n"
    "  --link PATH    with --pty: PATH made a symbolic link to it instead (removed\n"
    "                 at the end)\n"
    "  --tcp PORT     listen on 127.0.0.1:PORT (0: a free one), print\n"
    "                 127.0.0.1:PORT and serve one client at a time; bytes sent\n"
    "                 while no client is connected are dropped\n"
    "  --help         print this help\n"
    "\n"
    "Arguments given by the library:\n"
    "  NUMBER         the port number\n"
    "  -hWnd=FD       the port window: a SOCK_SEQPACKET socket of 12-byte records\n"
    "  -hMutex=FD     kept open while the port is served\n"
    "\n"
    "It ends when the library closes the port, or on SIGTERM, SIGINT or SIGHUP.\n"
    "Example port entry: MirtelConfigurePort(1, 2, \"port-emulator --tcp 7001\").\n"
    "\n"
    "Exit codes:\n"
    "  0    the port closed, or a signal\n"
    "  1    the pseudo-terminal or TCP port cannot be opened, or the port window fails\n"
    "  2    wrong arguments\n";

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "port-emulator: %s\n%s", problem, kUsage);
    std::exit(2);
}

bool parse_number(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < 0 || v > 0x7FFFFFFF) return false;
    *out = static_cast<int>(v);
    return true;
}

Options parse(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pty") {
            o.tcp = false;
        } else if (a == "--tcp" && i + 1 < argc) {
            o.tcp = true;
            if (!parse_number(argv[++i], &o.tcp_port) || o.tcp_port > 65535) usage("bad TCP port");
        } else if (a == "--link" && i + 1 < argc) {
            o.link = argv[++i];
        } else {
            break;
        }
    }
    if (argc - i != 3) usage("expected NUMBER -hWnd=FD -hMutex=FD");
    if (!parse_number(argv[i], &o.number)) usage("bad port number");
    if (std::strncmp(argv[i + 1], "-hWnd=", 6) != 0 || !parse_number(argv[i + 1] + 6, &o.window))
        usage("bad -hWnd=");
    if (std::strncmp(argv[i + 2], "-hMutex=", 8) != 0 || !parse_number(argv[i + 2] + 8, &o.mutex))
        usage("bad -hMutex=");
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(o.window, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET)
        usage("-hWnd= is not the port's socket");
    if (fcntl(o.mutex, F_GETFD) < 0) usage("-hMutex= is not an open descriptor");
    return o;
}

void set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes as much of `pending` as the descriptor takes now.
void flush_bytes(int fd, std::string& pending) {
    while (!pending.empty()) {
        ssize_t n = write(fd, pending.data(), pending.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.erase(0, static_cast<size_t>(n));
    }
}

bool send_record(int window, const Record& r) {
    unsigned char bytes[kRecordBytes];
    encode(r, bytes);
    for (;;) {
        ssize_t n = send(window, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// The device side: a pseudo-terminal (whose other end we keep open, so that
// it never hangs up when a tool closes it) or a TCP listener and its client.
struct Device {
    int master = -1, slave = -1;
    int listener = -1, client = -1;
    int fd() const { return master >= 0 ? master : client; }
};

bool open_pty(Device& d, const Options& o) {
    char name[256];
    if (openpty(&d.master, &d.slave, name, nullptr, nullptr) != 0) return false;
    termios t;
    if (tcgetattr(d.slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(d.slave, TCSANOW, &t);
    }
    set_nonblocking(d.master);
    if (!o.link.empty()) {
        struct stat st;
        if (lstat(o.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(o.link.c_str());
        if (symlink(name, o.link.c_str()) != 0) {
            std::fprintf(stderr, "port-emulator: cannot link %s: %s\n", o.link.c_str(),
                         std::strerror(errno));
            return false;
        }
    } else {
        std::printf("%s\n", name);
        std::fflush(stdout);
    }
    return true;
}

bool open_tcp(Device& d, const Options& o) {
    d.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (d.listener < 0) return false;
    int on = 1;
    setsockopt(d.listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(o.tcp_port));
    socklen_t len = sizeof a;
    if (bind(d.listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(d.listener, 1) != 0 ||
        getsockname(d.listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::fprintf(stderr, "port-emulator: cannot listen on 127.0.0.1:%d: %s\n", o.tcp_port,
                     std::strerror(errno));
        return false;
    }
    std::printf("127.0.0.1:%u\n", ntohs(a.sin_port));
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    Options o = parse(argc, argv);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    int signals = signalfd(-1, &ending, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    fcntl(o.window, F_SETFD, FD_CLOEXEC);
    fcntl(o.mutex, F_SETFD, FD_CLOEXEC);  // held, never used, until the end

    Device d;
    if (!(o.tcp ? open_tcp(d, o) : open_pty(d, o))) return 1;
    if (!send_record(o.window, {kConnect, static_cast<uint32_t>(getpid()), 0})) return 1;

    std::string to_device;
    std::deque<Record> to_window;
    for (;;) {
        int device = d.fd();
        pollfd p[4] = {
            {o.window,
             static_cast<short>((to_device.size() < kMaxPending ? POLLIN : 0) |
                                (to_window.empty() ? 0 : POLLOUT)),
             0},
            {device,
             static_cast<short>((to_window.size() < kMaxPending ? POLLIN : 0) |
                                (to_device.empty() ? 0 : POLLOUT)),
             0},
            {d.client < 0 ? d.listener : -1, POLLIN, 0},
            {signals, POLLIN, 0},
        };
        if (poll(p, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (p[3].revents) break;
        if (p[0].revents & POLLIN) {
            unsigned char packet[4096];
            ssize_t n = recv(o.window, packet, sizeof packet, MSG_DONTWAIT);
            if (n == 0) break;  // the library has closed the port
            size_t got = n > 0 ? static_cast<size_t>(n) : 0;
            for (size_t at = 0; at + kRecordBytes <= got; at += kRecordBytes) {
                Record r = decode(packet + at);
                if (r.message == kByte && device >= 0)
                    to_device += static_cast<char>(r.second & 0xFF);
            }
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            break;
        }
        while (!to_window.empty() && send_record(o.window, to_window.front()))
            to_window.pop_front();
        if (device >= 0) {
            if (p[1].revents & POLLIN) {
                unsigned char bytes[1024];
                ssize_t n = read(device, bytes, sizeof bytes);
                for (ssize_t i = 0; i < n; ++i)
                    to_window.push_back({kByte, static_cast<uint32_t>(o.number), bytes[i]});
                if (n == 0 && device == d.client) p[1].revents |= POLLHUP;
            }
            if (device == d.client && (p[1].revents & (POLLHUP | POLLERR))) {
                close(d.client);
                d.client = -1;
                to_device.clear();
            } else {
                flush_bytes(device, to_device);
            }
        }
        if (p[2].revents & POLLIN) {
            d.client = accept4(d.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (d.client >= 0) {
                int on = 1;
                setsockopt(d.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
        }
    }
    if (!o.link.empty()) unlink(o.link.c_str());
    return 0;
}
