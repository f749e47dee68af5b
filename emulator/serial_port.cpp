// The serial-port calls: the RS_ family on a port number, the Os family on
// the current port, and the host program's configuration of an entry.
#include "serial_port.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mirtel.h"
#include "window.h"

namespace mirtel::serial {
namespace {

// Constant-initialised: the table's pages stay untouched until a port is
// used, rather than all written by a constructor as the program starts.
constinit Port g_ports[kPorts];
// Entries a call has reached since the last reset: only those need clearing,
// so that a reset at start does not write every entry's pages.
bool g_reached[kPorts] = {};
// The entry the Os calls act on: 0 until OsSel10 or OsSel11 picks 1 or 2.
int g_current = 0;

Port* port_at(int number) {
    if (number < 0 || number >= kPorts) return nullptr;
    g_reached[number] = true;
    return &g_ports[number];
}

void close_handle(Port& p) {
    if (p.handle < 0) return;
    // A tty's exclusive mode outlives the descriptor that set it.
    if (p.exclusive) ::ioctl(p.handle, TIOCNXCL);
    ::close(p.handle);
    p.handle = -1;
    p.exclusive = false;
}

void clear_entry(Port& p) {
    // Both closings come before the reset, which would otherwise lose the handle still open.
    close_handle(p);
    virtual_close(p);
    p = Port{};
}

// Also releases a half-opened port: device_open and pipe_open store the handle before their later
// steps can fail.
int fail(Port& p, int number, const char* message) {
    char text[96];
    std::snprintf(text, sizeof text, "Port %d:\n%s", number, message);
    pw::message_box(text, "COM-port error");
    close_handle(p);
    return -1;
}

// Repeats after partial writes until all n bytes are taken. For a socket, MSG_NOSIGNAL turns a
// vanished peer into an error return instead of a SIGPIPE that could end the process.
bool write_all(Port& p, const unsigned char* data, unsigned n) {
    while (n > 0) {
        ssize_t w = p.kind == kDevice ? ::write(p.handle, data, n)
                                      : ::send(p.handle, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<unsigned>(w);
    }
    return true;
}

// One blocking read, which may give fewer bytes than wanted; 0 means end of stream or an error.
// RS_Recept's time-out plays no part here.
unsigned read_pipe(Port& p, unsigned char* buffer, unsigned wanted) {
    for (;;) {
        ssize_t n = ::read(p.handle, buffer, wanted);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
}

}  // namespace

void first_init() {
    for (int i = 0; i < kPorts; ++i)
        if (g_reached[i]) {
            clear_entry(g_ports[i]);
            g_reached[i] = false;
        }
}

}  // namespace mirtel::serial

using namespace mirtel::serial;

extern "C" {

int MirtelConfigurePort(int port, int kind, const char* name) {
    Port* p = port_at(port);
    if (!p || !name) return -1;
    p->configured_kind = kind;
    size_t n = std::strlen(name);
    if (n > kNameBytes) n = kNameBytes;
    std::memcpy(p->configured_name, name, n);
    p->configured_name[n] = 0;
    return 0;
}

int RS_Init(int port, int baud, int data_bits, int parity) {
    Port* p = port_at(port);
    if (!p || !p->configured_name[0] || p->configured_kind == kUnconfigured) return -1;
    close_handle(*p);
    // An entry given another kind or name no longer belongs to the program
    // started for the old one.
    if (p->kind != p->configured_kind || std::strcmp(p->name, p->configured_name) != 0)
        virtual_end(*p);
    p->kind = p->configured_kind;
    std::memcpy(p->name, p->configured_name, sizeof p->name);
    const char* error;
    if (p->kind == kVirtual) {
        // A failed start leaves nothing open; the entry keeps its kind and
        // name, so that a later RS_Init tries again.
        error = virtual_open(*p, port);
    } else if (p->kind == kDevice) {
        virtual_close(*p);  // an entry that served a virtual port before
        error =
            device_open(*p, static_cast<unsigned>(baud) & 0xFFFF,
                        static_cast<unsigned char>(data_bits), static_cast<unsigned char>(parity));
    } else {
        virtual_close(*p);
        error = pipe_open(*p);
    }
    return error ? fail(*p, port, error) : 0;
}

int RS_Recept(int port, unsigned char* buffer, unsigned wanted, unsigned* count,
              unsigned timeout_ms) {
    unsigned ignored = 0;
    if (!count) count = &ignored;
    *count = 0;
    Port* p = port_at(port);
    if (!p || !buffer) return 0;
    if (p->kind == kVirtual) return virtual_receive(*p, buffer, wanted, count, timeout_ms);
    if (p->handle < 0 || wanted == 0) return 0;
    if (p->kind == kDevice) {
        if (timeout_ms != 0) {
            // The time-out bounds the gap between bytes and, multiplied by the wanted count, the
            // whole read: 10 bytes at 100 ms wait at most 1000 ms, as device_open left the
            // constant at 0.
            p->timeouts.read_interval = timeout_ms;
            p->timeouts.read_multiplier = timeout_ms;
        } else {
            // The combination device_read tests for to return at once with what has come.
            p->timeouts.read_interval = kAllOnes;
            p->timeouts.read_multiplier = 0;
            p->timeouts.read_constant = 0;
        }
        *count = device_read(*p, buffer, wanted);
    } else {
        *count = read_pipe(*p, buffer, wanted);
    }
    // One byte is enough for success, so callers compare count with what they wanted.
    return *count ? 1 : 0;
}

int RS_Transmit(int port, const unsigned char* data, unsigned n) {
    Port* p = port_at(port);
    if (!p || (!data && n)) return 0;
    if (p->kind == kVirtual) return virtual_transmit(*p, port, data, n) ? 1 : 0;
    if (p->handle < 0) return 0;
    return write_all(*p, data, n) ? 1 : 0;
}

int ClearRx(int port) {
    Port* p = port_at(port);
    if (!p) return 0;
    if (p->kind == kVirtual) {
        virtual_clear(*p);
        return 0;
    }
    if (p->handle < 0) return 0;
    // Pending output goes out; what has come in stays.
    return p->kind == kDevice ? (device_drain(p->handle) ? 1 : 0) : 1;
}

void OsSel10(void) {
    g_current = 1;
}

void OsSel11(void) {
    g_current = 2;
}

void OsSel00(void) {}

int OsInit2(int baud, int data_bits, int parity) {
    return RS_Init(g_current, baud, data_bits, parity);
}

// The wait is in units of 50 ms: 20 gives 1000 ms. Only the low 16 bits count, so the product, at
// most 3276750, cannot overflow.
int OsRecept2(unsigned char* byte, int units) {
    unsigned count = 0;
    return RS_Recept(g_current, byte, 1, &count, (static_cast<unsigned>(units) & 0xFFFF) * 50);
}

int OsTransmit2(int byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    return RS_Transmit(g_current, &b, 1);
}

int ClearReceive(void) {
    return ClearRx(g_current);
}

unsigned char OsTestBase(void) {
    return 1;
}

unsigned char TstPhaseRs232(void) {
    return 255;
}

void WaitTx(void) {}

void WaitTxEmpty(void) {}

}  // extern "C"
