// Virtual ports end to end: the real port emulator program, and a probe
// program that reports what it was given and what it received.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ports.h"
#include "support/process.h"

namespace {

using namespace serial_testing;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kVirtual = 2;

// The whole lines of a report file that start with `word`, without it; a
// line still being written is not one yet.
std::vector<std::string> lines_of(const std::string& path, const std::string& word) {
    std::vector<std::string> lines;
    std::string text = file_text(path);
    text.erase(text.find_last_of('\n') + 1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, word.size() + 1, word + " ") == 0)
            lines.push_back(line.substr(word.size() + 1));
    return lines;
}

std::string text_of(const unsigned char* buffer, unsigned count) {
    return std::string(reinterpret_cast<const char*>(buffer), count);
}

class VirtualPorts : public testing::Test {
  protected:
    void SetUp() override {
        // Programs the library starts come back to this process when their
        // starter ends, so the test can see that none is left behind.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        signal(SIGPIPE, SIG_IGN);
        FirstInit();
        // An entry's name holds 63 bytes: the programs are named from the
        // working folder.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        for (const char* program : {"probe_port", "port-emulator", "scripted_port"})
            std::filesystem::create_symlink(bin(program), program);
    }
    void TearDown() override {
        // Clearing the table closes the ports; their programs end.
        FirstInit();
        EXPECT_TRUE(children_gone());
        std::filesystem::current_path(old_);
    }
    // The lines of the probe's report that start with `word`.
    std::vector<std::string> report(const std::string& word) const {
        return lines_of(report_, word);
    }
    std::string probe(const char* mode) const {
        return std::string("./probe_port ") + mode + " " + report_;
    }
    // Writes a script for the scripted port program; answers the entry's name.
    static std::string script(const std::string& name, const std::string& text) {
        std::ofstream(name) << text;
        return "./scripted_port " + name;
    }
    // When the scripted program sent each packet so far.
    static std::vector<Clock::time_point> sent(const std::string& name) {
        std::vector<Clock::time_point> times;
        for (const std::string& ns : lines_of(name + ".log", "sent"))
            times.emplace_back(std::chrono::nanoseconds(std::stoll(ns)));
        return times;
    }
    // Waits until the scripted program has sent that many packets.
    static bool sent_packets(const std::string& name, size_t n) {
        return testing_support::eventually([&] { return sent(name).size() >= n; });
    }

    testing_support::TempDir dir_;
    std::filesystem::path old_;
    const std::string report_ = "report";
    const std::string link_ = "port";
};

TEST_F(VirtualPorts, PortEmulatorCarriesBytesBothWays) {
    std::string name = "./port-emulator --pty --link " + link_;
    ASSERT_EQ(MirtelConfigurePort(3, kVirtual, name.c_str()), 0);
    ASSERT_EQ(RS_Init(3, 9600, 8, 0), 0) << boxes();
    int tty = open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);

    const std::string out("AT\r\n\x00\x7F\x80\xFF", 8);
    EXPECT_EQ(RS_Transmit(3, reinterpret_cast<const unsigned char*>(out.data()), 8), 1);
    EXPECT_EQ(read_some(tty, out.size()), out);
    // A burst larger than what the socket holds at once arrives whole.
    std::string burst;
    for (int i = 0; i < 5000; ++i) burst += static_cast<char>(i * 7);
    EXPECT_EQ(RS_Transmit(3, reinterpret_cast<const unsigned char*>(burst.data()),
                          static_cast<unsigned>(burst.size())),
              1);
    EXPECT_EQ(read_some(tty, burst.size()), burst);

    // A read ends when the wanted bytes have come.
    const std::string in("OK\r\n\xFF\x00", 6);
    ASSERT_EQ(write(tty, in.data(), in.size()), 6);
    unsigned char buffer[16] = {};
    unsigned count = 0;
    EXPECT_EQ(RS_Recept(3, buffer, 6, &count, 5000), 1);
    EXPECT_EQ(text_of(buffer, count), in);
    close(tty);
    EXPECT_EQ(boxes(), "");
}

TEST_F(VirtualPorts, AReconfiguredPortEndsTheOldProgramAndStartsTheNewOne) {
    namespace fs = std::filesystem;
    ASSERT_EQ(MirtelConfigurePort(4, kVirtual, "./port-emulator --pty --link a"), 0);
    ASSERT_EQ(RS_Init(4, 9600, 8, 0), 0) << boxes();
    ASSERT_TRUE(fs::is_symlink("a"));
    const fs::path first = fs::read_symlink("a");
    // The same entry again: the running program keeps the port.
    ASSERT_EQ(MirtelConfigurePort(4, kVirtual, "./port-emulator --pty --link a"), 0);
    ASSERT_EQ(RS_Init(4, 9600, 8, 0), 0) << boxes();
    EXPECT_EQ(fs::read_symlink("a"), first);

    // Another command line: the old program has ended (its link is gone)
    // and the new one serves the port.
    ASSERT_EQ(MirtelConfigurePort(4, kVirtual, "./port-emulator --pty --link b"), 0);
    ASSERT_EQ(RS_Init(4, 9600, 8, 0), 0) << boxes();
    EXPECT_FALSE(fs::exists(fs::symlink_status("a")));
    ASSERT_TRUE(fs::is_symlink("b"));
    int tty = open("b", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);
    EXPECT_EQ(RS_Transmit(4, reinterpret_cast<const unsigned char*>("new"), 3), 1);
    EXPECT_EQ(read_some(tty, 3), "new");
    close(tty);
    EXPECT_EQ(boxes(), "");
}

// Starts the port emulator on `port` with its standard output in a file;
// answers the line it printed.
std::string start_printing(int port, const std::string& name) {
    int saved = dup(1);
    int out = open("printed", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(out, 1);
    close(out);
    int result =
        MirtelConfigurePort(port, kVirtual, name.c_str()) == 0 ? RS_Init(port, 9600, 8, 0) : -2;
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(result, 0) << boxes();
    std::string printed = file_text("printed");
    return printed.substr(0, printed.find('\n'));
}

TEST_F(VirtualPorts, PortEmulatorPrintsItsPseudoTerminalOrServesTcp) {
    std::string path = start_printing(1, "./port-emulator");
    ASSERT_EQ(path.compare(0, 9, "/dev/pts/"), 0) << path;
    int tty = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);
    EXPECT_EQ(RS_Transmit(1, reinterpret_cast<const unsigned char*>("\n"), 1), 1);
    EXPECT_EQ(read_some(tty, 1), "\n");
    close(tty);

    std::string address = start_printing(2, "./port-emulator --tcp 0");
    ASSERT_EQ(address.compare(0, 10, "127.0.0.1:"), 0) << address;
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(10))));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(write(client, "\xFFok", 3), 3);
    unsigned char buffer[8];
    unsigned count = 0;
    std::string got;
    for (int i = 0; i < 10 && got.size() < 3; ++i) {
        RS_Recept(2, buffer, 3, &count, 2000);
        got.append(reinterpret_cast<char*>(buffer), count);
    }
    EXPECT_EQ(got, "\xFFok");
    EXPECT_EQ(RS_Transmit(2, reinterpret_cast<const unsigned char*>("\x00z"), 2), 1);
    EXPECT_EQ(read_some(client, 2), std::string("\x00z", 2));
    close(client);
}

TEST_F(VirtualPorts, TheProgramIsStartedAsTheLibraryPromises) {
    std::string name = "\"./probe_port\"  connect\t" + report_;
    ASSERT_EQ(MirtelConfigurePort(5, kVirtual, name.c_str()), 0);
    ASSERT_EQ(RS_Init(5, 9600, 8, 0), 0) << boxes();
    // The only process left by the start is the program itself.
    std::vector<Process> kids = children();
    ASSERT_EQ(kids.size(), 1u);
    std::vector<std::string> start = report("start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0], std::to_string(kids[0].pid) + " group " + std::to_string(kids[0].pid));
    EXPECT_EQ(report("args"),
              std::vector<std::string>{"connect " + report_ + " 5 -hWnd=3 -hMutex=4"});
    EXPECT_EQ(report("fds"), std::vector<std::string>{"0 1 2 3 4"});
    EXPECT_EQ(report("stdin"), std::vector<std::string>{"/dev/null"});

    // Still running: a second RS_Init keeps it and starts no other.
    EXPECT_EQ(RS_Init(5, 9600, 8, 0), 0);
    EXPECT_EQ(report("start").size(), 1u);

    // Bytes go out as records: the port number and the byte sign-extended.
    const unsigned char bytes[] = {0x41, 0x00, 0x7F, 0x80, 0xFF};
    EXPECT_EQ(RS_Transmit(5, bytes, sizeof bytes), 1);
    EXPECT_EQ(OsTransmit2(0xFF), 0);  // port 0: unconfigured
    std::vector<std::string> expected = {"1026 5 65", "1026 5 0", "1026 5 127", "1026 5 -128",
                                         "1026 5 -1"};
    // Both programs report to the same file: the first one's records are in
    // before the second one starts.
    EXPECT_TRUE(testing_support::eventually([&] { return report("record").size() >= 5; }));
    EXPECT_EQ(report("record"), expected);
    OsSel11();
    ASSERT_EQ(MirtelConfigurePort(2, kVirtual, name.c_str()), 0);
    ASSERT_EQ(OsInit2(9600, 8, 0), 0) << boxes();
    EXPECT_EQ(OsTransmit2(0x1FF), 1);
    expected.push_back("1026 2 -1");
    EXPECT_TRUE(testing_support::eventually([&] { return report("record").size() >= 6; }));
    EXPECT_EQ(report("record"), expected);

    // Once the program has ended, RS_Init starts a new one.
    for (const Process& p : children()) kill(p.pid, SIGTERM);
    ASSERT_TRUE(children_gone());
    EXPECT_EQ(RS_Init(5, 9600, 8, 0), 0) << boxes();
    EXPECT_EQ(report("start").size(), 3u);
    EXPECT_EQ(boxes(), "");
}

TEST_F(VirtualPorts, StartAndConnectFailures) {
    std::string expected;
    const std::string missing[] = {dir_.file("no-such-program") + " --pty", "no-such-program-here",
                                   "   "};
    for (const std::string& name : missing) {
        SCOPED_TRACE(name);
        ASSERT_EQ(MirtelConfigurePort(1, kVirtual, name.c_str()), 0);
        EXPECT_EQ(RS_Init(1, 9600, 8, 0), -1);
        expected += com_error(1, "Cannot start executable");
        EXPECT_EQ(boxes(), expected);
        EXPECT_EQ(RS_Transmit(1, reinterpret_cast<const unsigned char*>("x"), 1), 0);
    }
    // Not even a starter process is left.
    EXPECT_TRUE(children().empty());

    // A program that never connects: the wait gives up after about 5 s, and
    // the program, which no longer serves anything, is told to end.
    ASSERT_EQ(MirtelConfigurePort(4, kVirtual, probe("never").c_str()), 0);
    auto start = Clock::now();
    EXPECT_EQ(RS_Init(4, 9600, 8, 0), -1);
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LT(waited, std::chrono::seconds(30));
    expected += com_error(4, "Cannot establish connect");
    EXPECT_EQ(boxes(), expected);
    EXPECT_TRUE(children_gone());
    EXPECT_EQ(report("start").size(), 1u);
    // The failed port sends and receives nothing; the entry stays, and the
    // next RS_Init tries anew.
    unsigned char b = 1;
    unsigned count = 0;
    EXPECT_EQ(RS_Recept(4, &b, 1, &count, 0), 0);
    EXPECT_EQ(RS_Transmit(4, &b, 1), 0);
    EXPECT_EQ(RS_Init(4, 9600, 8, 0), -1);
    expected += com_error(4, "Cannot establish connect");
    EXPECT_EQ(report("start").size(), 2u);
    ASSERT_EQ(MirtelConfigurePort(4, kVirtual, probe("connect").c_str()), 0);
    EXPECT_EQ(RS_Init(4, 9600, 8, 0), 0);
    EXPECT_EQ(report("start").size(), 3u);
    EXPECT_EQ(RS_Transmit(4, &b, 1), 1);
    EXPECT_EQ(boxes(), expected);
}

TEST_F(VirtualPorts, ReadsTakeOneMessageAtTimeOutZeroAndEndAtAGap) {
    ASSERT_EQ(MirtelConfigurePort(6, kVirtual,
                                  script("s",
                                         "wait\nsend 120 121 122\n"
                                         "wait\nsend 49 50 51\nsleep 1500\nsend 52 53 54\n")
                                      .c_str()),
              0);
    ASSERT_EQ(RS_Init(6, 9600, 8, 0), 0) << boxes();
    const unsigned char trigger = 't';
    unsigned char buffer[16] = {};
    unsigned count = 0;

    // "xyz" in one packet: once x is read, y and z wait.
    ASSERT_EQ(RS_Transmit(6, &trigger, 1), 1);
    ASSERT_EQ(RS_Recept(6, buffer, 1, &count, 10000), 1);
    EXPECT_EQ(text_of(buffer, count), "x");
    // Time-out 0 takes one message; ClearRx drops what waits, after which
    // a read with time-out 0 waits only a little.
    EXPECT_EQ(RS_Recept(6, buffer, 6, &count, 0), 1);
    EXPECT_EQ(text_of(buffer, count), "y");
    EXPECT_EQ(ClearRx(6), 0);
    auto start = Clock::now();
    EXPECT_EQ(RS_Recept(6, buffer, 6, &count, 0), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_GE(Clock::now() - start, milliseconds(200));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    // "123" waits in the port when the read begins; "456" comes 1.5 s later.
    // A read of 10 with time-out 100 ends at the first 300-ms gap with what
    // came; the next one takes the rest.
    ASSERT_EQ(RS_Transmit(6, &trigger, 1), 1);
    ASSERT_TRUE(sent_packets("s", 2));
    EXPECT_EQ(RS_Recept(6, buffer, 10, &count, 100), 1);
    EXPECT_EQ(text_of(buffer, count), "123");
    ASSERT_TRUE(sent_packets("s", 3));
    EXPECT_EQ(RS_Recept(6, buffer, 10, &count, 100), 1);
    EXPECT_EQ(text_of(buffer, count), "456");
    EXPECT_EQ(boxes(), "");
}

TEST_F(VirtualPorts, RecordsOutsideTheUserRangeAreSkipped) {
    struct Case {
        const char* packet;
        const char* bytes;
    };
    const Case cases[] = {
        // A whole packet of zeroed records with two bytes behind them.
        {"send @0*339 111 107", "ok"},
        // Below and above the range, and a message of the range that is no byte.
        {"send @3FF 49 @8000 50 @FFFFFFFF 51 @500 52 @7FFF 53", "12345"},
    };
    int port = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet);
        std::string name = "s" + std::to_string(port);
        ASSERT_EQ(MirtelConfigurePort(port, kVirtual, script(name, c.packet).c_str()), 0);
        ASSERT_EQ(RS_Init(port, 9600, 8, 0), 0) << boxes();
        const unsigned wanted = static_cast<unsigned>(std::strlen(c.bytes));
        unsigned char buffer[16] = {};
        unsigned count = 0;
        EXPECT_EQ(RS_Recept(port, buffer, wanted, &count, 10000), 1);
        EXPECT_EQ(text_of(buffer, count), c.bytes);
        ++port;
    }
    EXPECT_EQ(boxes(), "");
}

// A program that has ended, and one that floods the port with records
// outside the user range or with packets too short for a record: a read
// still waits its time-out + 200 ms and no longer, and waits again the next
// time (no busy loop for a polling host).
TEST_F(VirtualPorts, TheTimeOutBoundsAReadOfAnEndedOrFloodingProgram) {
    ASSERT_EQ(MirtelConfigurePort(1, kVirtual, script("ended", "exit\n").c_str()), 0);
    ASSERT_EQ(RS_Init(1, 9600, 8, 0), 0) << boxes();
    ASSERT_TRUE(children_gone());
    ASSERT_EQ(MirtelConfigurePort(2, kVirtual, script("flood", "flood\n").c_str()), 0);
    ASSERT_EQ(RS_Init(2, 9600, 8, 0), 0) << boxes();
    ASSERT_EQ(MirtelConfigurePort(3, kVirtual, script("shards", "shards\n").c_str()), 0);
    ASSERT_EQ(RS_Init(3, 9600, 8, 0), 0) << boxes();
    for (int port : {1, 2, 3}) {
        for (unsigned timeout : {0u, 300u, 300u}) {
            SCOPED_TRACE(testing::Message() << "port " << port << " time-out " << timeout);
            unsigned char buffer[4] = {};
            unsigned count = 7;
            auto start = Clock::now();
            EXPECT_EQ(RS_Recept(port, buffer, 4, &count, timeout), 0);
            auto waited = Clock::now() - start;
            EXPECT_EQ(count, 0u);
            EXPECT_GE(waited, milliseconds(timeout + 200));
            EXPECT_LT(waited, std::chrono::seconds(20));
        }
    }
    // ClearRx under the flood returns too.
    EXPECT_EQ(ClearRx(2), 0);
    EXPECT_EQ(ClearRx(3), 0);
    EXPECT_EQ(boxes(), "");
}

// OsRecept2 waits its units of 50 ms; on a virtual port a byte is waited for
// its time-out + 200 ms. A byte sent a little before the limit is taken, one
// sent a little after is not (it comes with the next read).
TEST_F(VirtualPorts, AByteIsWaitedForTheTimeOutPlus200Ms) {
    struct Case {
        int units;
        int send_ms;  // after the read has begun
        bool taken;
    };
    const Case cases[] = {
        {0, 110, true},    // limit 200 ms
        {20, 1110, true},  // limit 1200 ms
        {20, 1800, false},
    };
    const unsigned char trigger = 't';
    OsSel10();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " units, byte at " << c.send_ms << " ms");
        const auto limit = milliseconds(c.units * 50 + 200);
        // Each trigger byte has the program send one byte that much later.
        std::string name = "timed" + std::to_string(run++);
        std::string text = "wait\nsleep " + std::to_string(c.send_ms) + "\nsend 122\nagain\n";
        ASSERT_EQ(MirtelConfigurePort(1, kVirtual, script(name, text).c_str()), 0);
        ASSERT_EQ(OsInit2(9600, 8, 0), 0) << boxes();
        // A busy machine may send the byte late; such a try tells nothing
        // of a byte in time, and is made again.
        bool told = false;
        for (size_t attempt = 0; attempt < 10 && !told; ++attempt) {
            auto start = Clock::now();
            ASSERT_EQ(OsTransmit2(trigger), 1);
            unsigned char byte = 0;
            int got = OsRecept2(&byte, c.units);
            ASSERT_TRUE(sent_packets(name, attempt + 1));
            told = !c.taken || sent(name)[attempt] - start <= limit - milliseconds(40);
            if (told) {
                EXPECT_EQ(got, c.taken ? 1 : 0);
            }
            if (got) {
                EXPECT_EQ(byte, 122);
            } else {  // nothing is lost
                EXPECT_TRUE(testing_support::eventually(
                    [&] { return OsRecept2(&byte, 0) == 1 && byte == 122; }));
            }
        }
        EXPECT_TRUE(told) << "the byte came late every time";
    }
    EXPECT_EQ(boxes(), "");
}

}  // namespace
