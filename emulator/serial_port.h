// The serial ports: a table of 10 entries, each a serial device (a tty), a
// named pipe (a Unix-domain stream socket) or a virtual port served by a port
// emulator program. The table belongs to the terminal thread; no lock.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace mirtel::serial {

constexpr int kPorts = 10;
constexpr int kNameBytes = 63;

enum Kind : int { kUnconfigured = 0, kDevice = 1, kVirtual = 2 };

// Communication time-outs in milliseconds, in the order a device keeps them.
struct Timeouts {
    uint32_t read_interval = 0;
    uint32_t read_multiplier = 0;
    uint32_t read_constant = 0;
    uint32_t write_multiplier = 0;
    uint32_t write_constant = 0;
};
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

struct Port {
    int handle = -1;  // the open tty or socket
    // Set when this entry put the tty into exclusive mode: only then does
    // closing it take the mode back.
    bool exclusive = false;
    int kind = kUnconfigured;
    Timeouts timeouts;
    // Virtual ports: the port window (our end of the socket pair), the
    // program's id given with its connect message, the liveness descriptor
    // (the read end of a pipe whose write end the program holds) and the
    // program's process group.
    int window = -1;
    uint32_t emulator_thread = 0;
    int mutex = -1;
    pid_t program = 0;
    // Records received but not yet taken.
    unsigned char inbox[4096] = {};
    unsigned inbox_start = 0, inbox_end = 0;
    char name[kNameBytes + 1] = {};
    // What the host program last configured; RS_Init takes it over, so that
    // what is open keeps being served as what it was opened as until then.
    int configured_kind = kUnconfigured;
    char configured_name[kNameBytes + 1] = {};
};

// Serial devices (serial_device.cpp). Each answers null on success, or the
// message for the box.
const char* device_open(Port& p, unsigned baud, unsigned data_bits, unsigned parity);
// Reads up to `wanted` bytes under the entry's read time-outs.
unsigned device_read(Port& p, unsigned char* buffer, unsigned wanted);
// Waits until written output has gone out; true on success.
bool device_drain(int fd);

// Named pipes: a Unix-domain stream socket connected to as a client.
const char* pipe_open(Port& p);

// Virtual ports (serial_virtual.cpp).
const char* virtual_open(Port& p, int number);
int virtual_receive(Port& p, unsigned char* buffer, unsigned wanted, unsigned* count,
                    unsigned timeout_ms);
// False when the entry serves no program (its last RS_Init failed).
bool virtual_transmit(Port& p, int number, const unsigned char* data, unsigned n);
void virtual_clear(Port& p);
// Gives back what the entry holds: descriptors closed, the program told to
// end if it is still serving without having connected.
void virtual_close(Port& p);
// Ends the program serving the entry: the port window closed, then SIGTERM if
// it has not ended within a while; waits for it to end, so that what it held
// (a TCP port, a link) is free for the next one.
void virtual_end(Port& p);

// Clears the whole table, closing what is open.
void first_init();

}  // namespace mirtel::serial
