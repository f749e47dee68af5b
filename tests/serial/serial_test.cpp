// Serial devices (real pseudo-terminals), named pipes (Unix-domain sockets)
// and unconfigured ports.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "ports.h"
#include "support/process.h"

// Exercises the library's port calls against real kernel objects: pseudo-terminals stand in for
// serial devices, a listening Unix socket for a named pipe. A test that uses a port first fills
// its table entry with MirtelConfigurePort, then opens it with RS_Init, and only then moves bytes
// and compares both ends. Failures are judged twice, by the return value and by the text of
// boxes(), which accumulates. The table is shared by the whole process, so the fixture clears it
// around each test.
unsigned tty_output_speed(int fd);

namespace {

using namespace serial_testing;
using Clock = std::chrono::steady_clock;

// The kind given to MirtelConfigurePort decides how the entry's name is opened; kind 0 leaves the
// entry unconfigured.
constexpr int kDevice = 1;
constexpr int kPipe = 3;

class SerialPorts : public testing::Test {
  protected:
    void SetUp() override { FirstInit(); }
    // TearDown runs before dir_ is destroyed, so the table is cleared while the files its entries
    // name still exist.
    void TearDown() override { FirstInit(); }
    testing_support::TempDir dir_;
};

TEST_F(SerialPorts, UnconfiguredPortsAnswerWithoutABox) {
    // 0, 5 and 9 are entries of the table, while 10, -1 and 1000 lie outside it; both groups must
    // give the same answers.
    for (int port : {0, 5, 9, 10, -1, 1000}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(RS_Init(port, 9600, 8, 0), -1);
        unsigned char buffer[4] = {};
        // Starts nonzero so that the 0 expected below proves the call wrote the count.
        unsigned count = 77;
        EXPECT_EQ(RS_Recept(port, buffer, 4, &count, 0), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(RS_Transmit(port, buffer, 4), 0);
        EXPECT_EQ(ClearRx(port), 0);
    }
    unsigned char byte = 0;
    EXPECT_EQ(OsInit2(9600, 8, 0), -1);
    EXPECT_EQ(OsRecept2(&byte, 0), 0);
    EXPECT_EQ(OsTransmit2('x'), 0);
    EXPECT_EQ(ClearReceive(), 0);
    EXPECT_EQ(OsTestBase(), 1);
    EXPECT_EQ(TstPhaseRs232(), 255);
    // Returning at all is the check here: a wait for a port that is not open would hang the test.
    WaitTx();
    WaitTxEmpty();
    EXPECT_EQ(boxes(), "");

    // A kind without a name, and a name without a kind, stay unconfigured.
    EXPECT_EQ(MirtelConfigurePort(3, kDevice, ""), 0);
    EXPECT_EQ(MirtelConfigurePort(4, 0, "/dev/null"), 0);
    EXPECT_EQ(RS_Init(3, 9600, 8, 0), -1);
    EXPECT_EQ(RS_Init(4, 9600, 8, 0), -1);
    EXPECT_EQ(boxes(), "");
    for (int port : {-1, 10})
        EXPECT_EQ(MirtelConfigurePort(port, kDevice, "/dev/null"), -1) << port;
    // A null name is refused with -1, whereas the empty name above is accepted with 0.
    EXPECT_EQ(MirtelConfigurePort(0, kDevice, nullptr), -1);
}

TEST_F(SerialPorts, OpeningErrorsShowTheirBox) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    // An existing file that is neither a terminal nor a socket, so opening it fails at a later
    // step than a missing path does.
    std::string regular = dir_.file("plain");
    std::ofstream(regular) << "x";
    struct Case {
        int kind;
        std::string name;
        int data_bits, parity;
        const char* message;
    };
    // The rows fail at successive steps: the path is missing, the file opens but has no terminal
    // settings, or the terminal is fine but 9 data bits or parity 5 is refused. A pipe has no
    // settings step, so the plain file fails on connecting.
    const Case cases[] = {
        {kDevice, dir_.file("missing"), 8, 0, "Port not found."},
        {kDevice, dir_.file("no/such/dir"), 8, 0, "Port not found."},
        {kDevice, regular, 8, 0, "Cannot get port status."},
        {kDevice, pty.path(), 9, 0, "Cannot change port status."},
        {kDevice, pty.path(), 8, 5, "Cannot change port status."},
        {kPipe, dir_.file("missing"), 8, 0, "Port not found."},
        {kPipe, regular, 8, 0, "Cannot open port."},
    };
    std::string expected;
    // Port 7 is configured anew for each row. The log is never emptied, so expected grows by one
    // box a round: after the third row it holds three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(MirtelConfigurePort(7, c.kind, c.name.c_str()), 0);
        EXPECT_EQ(RS_Init(7, 9600, c.data_bits, c.parity), -1);
        expected += com_error(7, c.message);
        EXPECT_EQ(boxes(), expected);
        // Nothing stays open after a failure.
        unsigned char b = 0;
        EXPECT_EQ(RS_Transmit(7, &b, 1), 0);
    }

    // A device already open (here by another entry) is in use.
    ASSERT_EQ(MirtelConfigurePort(1, kDevice, pty.path().c_str()), 0);
    ASSERT_EQ(MirtelConfigurePort(2, kDevice, pty.path().c_str()), 0);
    EXPECT_EQ(RS_Init(1, 9600, 8, 0), 0);
    // Both entries name the same slave; the box must carry 2, the port that asked, not the one
    // holding the device.
    EXPECT_EQ(RS_Init(2, 9600, 8, 0), -1);
    expected += com_error(2, "Port is already used.");
    EXPECT_EQ(boxes(), expected);
    // Re-opening the entry that holds it closes and opens it again.
    EXPECT_EQ(RS_Init(1, 9600, 8, 0), 0);
    EXPECT_EQ(boxes(), expected);
}

// The exclusive mode of a tty, as the kernel keeps it.
bool exclusive(int fd) {
    int on = 0;
    return ioctl(fd, TIOCGEXCL, &on) == 0 && on;
}

TEST_F(SerialPorts, ATtyHeldExclusivelyElsewhereIsInUseAndKeepsItsMode) {
    Pty pty;
    // Another program holds the tty in exclusive mode (root may still open
    // it; others are refused by the kernel): it is in use either way.
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
        char ok = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
        if (write(held[1], &ok, 1) != 1) _exit(1);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(held[1]);
    close(release[0]);
    char ok = 0;
    ASSERT_EQ(read(held[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    ASSERT_EQ(MirtelConfigurePort(1, kDevice, pty.path().c_str()), 0);
    EXPECT_EQ(RS_Init(1, 9600, 8, 0), -1);
    EXPECT_EQ(boxes(), com_error(1, "Port is already used."));
    // Neither the refusal nor clearing the table takes the holder's mode away.
    EXPECT_TRUE(exclusive(pty.slave()));
    FirstInit();
    EXPECT_TRUE(exclusive(pty.slave()));
    close(release[1]);
    close(held[0]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);

    // Free again: the port holds it exclusively, and gives the mode back
    // when it lets go.
    ioctl(pty.slave(), TIOCNXCL);
    ASSERT_EQ(MirtelConfigurePort(1, kDevice, pty.path().c_str()), 0);
    ASSERT_EQ(RS_Init(1, 9600, 8, 0), 0) << boxes();
    EXPECT_TRUE(exclusive(pty.slave()));
    FirstInit();
    EXPECT_FALSE(exclusive(pty.slave()));
}

TEST_F(SerialPorts, TheDeviceLineIsRawWithTheGivenSettings) {
    Pty pty;
    ASSERT_EQ(MirtelConfigurePort(0, kDevice, pty.path().c_str()), 0);
    struct Case {
        int baud, data_bits, parity;
        unsigned speed;
        tcflag_t parity_flags;
    };
    // Only the low bits count: 0x10000 + 19200 is cut to 16 bits and gives 19200, and 0x107 and
    // 0x202 are cut to 8 bits and give 7 and 2. Parity 1 to 4 means odd, even, mark and space, the
    // last two being CMSPAR with and without PARODD.
    const Case cases[] = {
        {9600, 8, 0, 9600, 0},
        {0x10000 + 19200, 7, 1, 19200, PARENB | PARODD},
        {2400, 0x100 + 7, 0x200 + 2, 2400, PARENB},
        {1200, 8, 3, 1200, PARENB | PARODD | CMSPAR},
        {300, 5, 4, 300, PARENB | CMSPAR},
        {12345, 6, 0, 12345, 0},  // no standard constant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " " << c.data_bits << " " << c.parity);
        // The same entry is opened again each round, so flags of the previous row must be cleared
        // too: after mark parity, the space row must lose PARODD.
        ASSERT_EQ(RS_Init(0, c.baud, c.data_bits, c.parity), 0) << boxes();
        // The settings belong to the tty, whichever descriptor reads them.
        termios t;
        ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
        EXPECT_EQ(tty_output_speed(pty.slave()), c.speed);
        // A pseudo-terminal keeps every setting but the data bits and the
        // parity switch, which it forces to 8 and off.
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity_flags & (PARODD | CMSPAR));
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        EXPECT_NE(t.c_iflag & INPCK, 0u);
        // Each of these would change or swallow bytes: ICRNL turns 0x0D into 0x0A, and ISTRIP
        // turns 0xFF into 0x7F.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    }
    EXPECT_EQ(boxes(), "");
}

TEST_F(SerialPorts, DeviceBytesPassUnchangedBothWays) {
    Pty pty;
    ASSERT_EQ(MirtelConfigurePort(4, kDevice, pty.path().c_str()), 0);
    ASSERT_EQ(RS_Init(4, 9600, 8, 0), 0) << boxes();
    // Line ends, the interrupt, end-of-file and flow-control bytes, erase, 0xFF.
    const std::string bytes("a\r\nb\x03\x04\x11\x13\x7F\xFF\x00z", 13);

    pty.send(bytes);
    unsigned char buffer[64] = {};
    unsigned count = 0;
    std::string got;
    // The bytes may arrive in pieces, so they are gathered over several reads. The limit of 20
    // makes a lost byte fail the test instead of hanging it. The return value is ignored, which
    // relies on count being set to 0 when nothing came.
    for (int i = 0; i < 20 && got.size() < bytes.size(); ++i) {
        RS_Recept(4, buffer, sizeof buffer, &count, 100);
        got.append(reinterpret_cast<char*>(buffer), count);
    }
    EXPECT_EQ(got, bytes);
    // No echo came back to the other side.
    EXPECT_EQ(read_some(pty.master(), 1, std::chrono::milliseconds(100)), "");

    EXPECT_EQ(RS_Transmit(4, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned>(bytes.size())),
              1);
    EXPECT_EQ(read_some(pty.master(), bytes.size()), bytes);

    // ClearRx sends what is pending and keeps what has come in.
    pty.send("kept");
    // Gives the bytes time to reach the slave side; otherwise ClearRx could run before them and a
    // discard would go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ClearRx(4), 1);
    EXPECT_EQ(RS_Recept(4, buffer, 4, &count, 500), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "kept");
}

TEST_F(SerialPorts, ANewKindOrNameTakesEffectAtTheNextInit) {
    Pty pty;
    ASSERT_EQ(MirtelConfigurePort(5, kDevice, pty.path().c_str()), 0);
    ASSERT_EQ(RS_Init(5, 9600, 8, 0), 0) << boxes();
    // Given another kind and name, and unconfigured, the open device still
    // serves the port until RS_Init.
    for (int kind : {kPipe, 2, 0}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(MirtelConfigurePort(5, kind, dir_.file("elsewhere").c_str()), 0);
        EXPECT_EQ(RS_Transmit(5, reinterpret_cast<const unsigned char*>("out"), 3), 1);
        EXPECT_EQ(read_some(pty.master(), 3), "out");
        pty.send("in");
        unsigned char buffer[8];
        unsigned count = 0;
        EXPECT_EQ(RS_Recept(5, buffer, 2, &count, 500), 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "in");
        EXPECT_EQ(ClearRx(5), 1);
    }
    EXPECT_EQ(boxes(), "");
    // RS_Init then takes the new entry: a missing socket.
    ASSERT_EQ(MirtelConfigurePort(5, kPipe, dir_.file("elsewhere").c_str()), 0);
    EXPECT_EQ(RS_Init(5, 9600, 8, 0), -1);
    EXPECT_EQ(boxes(), com_error(5, "Port not found."));
    unsigned char b = 0;
    EXPECT_EQ(RS_Transmit(5, &b, 1), 0);
}

TEST_F(SerialPorts, DeviceReadTimeOuts) {
    Pty pty;
    ASSERT_EQ(MirtelConfigurePort(0, kDevice, pty.path().c_str()), 0);
    ASSERT_EQ(RS_Init(0, 9600, 8, 0), 0) << boxes();
    unsigned char buffer[10] = {};
    unsigned count = 99;

    // Time-out 0: at once, with nothing or with what is there.
    auto start = Clock::now();
    EXPECT_EQ(RS_Recept(0, buffer, 10, &count, 0), 0);
    EXPECT_EQ(count, 0u);
    unsigned char byte = 0;
    EXPECT_EQ(OsRecept2(&byte, 0), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    pty.send("ab");
    // Bytes cross the pseudo-terminal with some delay, so the read with time-out 0 is repeated
    // until it finds them.
    ASSERT_TRUE(
        testing_support::eventually([&] { return RS_Recept(0, buffer, 10, &count, 0) == 1; }));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "ab");

    // A gap longer than the interval ends a read of 10 with what came.
    std::thread sender([&] {
        pty.send("123");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        pty.send("456");
    });
    // The 100 ms interval runs out well within the 800 ms pause, so the read returns 3 of the 10
    // bytes.
    EXPECT_EQ(RS_Recept(0, buffer, 10, &count, 100), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "123");
    // Joining first ensures that "456" has been written before the next read starts.
    sender.join();
    EXPECT_EQ(RS_Recept(0, buffer, 10, &count, 100), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "456");

    // Nothing at all: the read ends after its total time-out (10 x 20 ms).
    start = Clock::now();
    EXPECT_EQ(RS_Recept(0, buffer, 10, &count, 20), 0);
    auto waited = Clock::now() - start;
    // The total is 200 ms; the lower bound leaves room for timer rounding, the upper one for a
    // busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // The wanted bytes end the read at once.
    pty.send("0123456789tail");
    start = Clock::now();
    // With an interval of 3000 ms, a read that waited for a gap after the tenth byte would break
    // the 2 s bound below.
    EXPECT_EQ(RS_Recept(0, buffer, 10, &count, 3000), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "0123456789");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

// OsRecept2's time-out is in units of 50 ms: a byte sent a little before
// the limit is taken, one sent a little after is not (it waits for the next
// read).
TEST_F(SerialPorts, OsRecept2WaitsItsUnitsOf50Ms) {
    Pty pty;
    ASSERT_EQ(MirtelConfigurePort(1, kDevice, pty.path().c_str()), 0);
    OsSel10();
    ASSERT_EQ(OsInit2(9600, 8, 0), 0) << boxes();
    struct Case {
        int send_ms;  // after the read has begun
        bool taken;
    };
    constexpr int kUnits = 30;  // 1500 ms
    const Case cases[] = {{750, true}, {2250, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.send_ms);
        // A busy machine may send the byte late; such a try tells nothing of
        // a byte in time, and is made again.
        bool told = false;
        for (int attempt = 0; attempt < 10 && !told; ++attempt) {
            auto start = Clock::now();
            Clock::time_point sent;
            std::thread sender([&] {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(c.send_ms));
                pty.send("z");
                sent = Clock::now();
            });
            unsigned char byte = 0;
            int got = OsRecept2(&byte, kUnits);
            sender.join();
            told = !c.taken || sent - start <= std::chrono::milliseconds(kUnits * 50 - 100);
            if (told) {
                EXPECT_EQ(got, c.taken ? 1 : 0);
            }
            if (got) {
                EXPECT_EQ(byte, 'z');
            } else {
                EXPECT_TRUE(testing_support::eventually(
                    [&] { return OsRecept2(&byte, 0) == 1 && byte == 'z'; }));
            }
        }
        EXPECT_TRUE(told) << "the byte came late every time";
    }
}

TEST_F(SerialPorts, AVeryLongTimeOutWaitsForTheBytes) {
    // Time-out x wanted beyond what the clock counts (-1 passed as the time-out).
    Pty pty;
    ASSERT_EQ(MirtelConfigurePort(0, kDevice, pty.path().c_str()), 0);
    ASSERT_EQ(RS_Init(0, 9600, 8, 0), 0) << boxes();
    const std::string bytes(4096, 'w');
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (size_t sent = 0; sent < bytes.size();) {
            pollfd p{pty.master(), POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t n = write(pty.master(), bytes.data() + sent, bytes.size() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
        }
    });
    std::string buffer(bytes.size(), '\0');
    unsigned count = 0;
    EXPECT_EQ(RS_Recept(0, reinterpret_cast<unsigned char*>(buffer.data()), 4096, &count,
                        static_cast<unsigned>(-1)),
              1);
    sender.join();
    EXPECT_EQ(count, bytes.size());
    EXPECT_TRUE(buffer == bytes);
}

TEST_F(SerialPorts, TheOsCallsUseTheCurrentPort) {
    Pty one, two;
    ASSERT_EQ(MirtelConfigurePort(1, kDevice, one.path().c_str()), 0);
    ASSERT_EQ(MirtelConfigurePort(2, kDevice, two.path().c_str()), 0);
    // Port 0 is current at start: unconfigured.
    EXPECT_EQ(OsInit2(9600, 8, 0), -1);
    struct Case {
        void (*select)();
        const Pty& pty;
    };
    // OsSel10 makes port 1 current and OsSel11 port 2.
    const Case cases[] = {{OsSel10, one}, {OsSel11, two}};
    for (const Case& c : cases) {
        c.select();
        OsSel00();  // changes nothing
        ASSERT_EQ(OsInit2(9600, 8, 0), 0) << boxes();
        // Only the low byte is sent: 0x151 goes out as 0x51, 'Q'.
        EXPECT_EQ(OsTransmit2(0x100 + 'Q'), 1);
        EXPECT_EQ(read_some(c.pty.master(), 1), "Q");
        c.pty.send("R");
        unsigned char byte = 0;
        EXPECT_EQ(OsRecept2(&byte, 20), 1);
        EXPECT_EQ(byte, 'R');
        EXPECT_EQ(ClearReceive(), 1);
    }
    // FirstInit clears the table: the ports are unconfigured again.
    FirstInit();
    // An unconfigured port fails without a box, unlike a configured one that cannot be opened.
    EXPECT_EQ(RS_Init(1, 9600, 8, 0), -1);
    EXPECT_EQ(OsTransmit2('x'), 0);
    EXPECT_EQ(boxes(), "");
}

TEST_F(SerialPorts, NamedPipeIsAUnixSocket) {
    std::string path = dir_.file("pipe");
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Must come before RS_Init: the kernel completes the connection into the listen queue, so one
    // thread can connect first and accept afterwards.
    ASSERT_EQ(listen(listener, 1), 0);

    ASSERT_EQ(MirtelConfigurePort(6, kPipe, path.c_str()), 0);
    ASSERT_EQ(RS_Init(6, 9600, 8, 0), 0) << boxes();
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    const std::string bytes("\x00\xFF\r\n", 4);
    EXPECT_EQ(RS_Transmit(6, reinterpret_cast<const unsigned char*>(bytes.data()), 4), 1);
    EXPECT_EQ(read_some(peer, 4), bytes);
    ASSERT_EQ(write(peer, "pipe", 4), 4);
    unsigned char buffer[16];
    unsigned count = 0;
    // A write to a Unix socket is queued at the other end before it returns, so one read with
    // time-out 0 is enough.
    EXPECT_EQ(RS_Recept(6, buffer, sizeof buffer, &count, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "pipe");
    EXPECT_EQ(ClearRx(6), 1);

    // The other end gone: reading gives nothing, writing fails.
    close(peer);
    EXPECT_EQ(RS_Recept(6, buffer, sizeof buffer, &count, 0), 0);
    // Writing to a socket whose peer is gone raises SIGPIPE by default, which would end the test
    // program; the call has to come back with 0 instead.
    EXPECT_EQ(RS_Transmit(6, buffer, 1), 0);
    close(listener);
    EXPECT_EQ(boxes(), "");
}

}  // namespace
