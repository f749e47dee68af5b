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

constexpr int kVirtual = 2;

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
        for (const char* program : {"probe_port", "port-emulator"})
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
        std::vector<std::string> lines;
        std::istringstream in(file_text(report_));
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, word.size() + 1, word + " ") == 0)
                lines.push_back(line.substr(word.size() + 1));
        return lines;
    }
    std::string probe(const char* mode) const {
        return std::string("./probe_port ") + mode + " " + report_;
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

    const std::string in("OK\r\n\xFF\x00", 6);
    ASSERT_EQ(write(tty, in.data(), in.size()), 6);
    unsigned char buffer[16] = {};
    unsigned count = 0;
    EXPECT_EQ(RS_Recept(3, buffer, 6, &count, 1000), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), in);

    // Time-out 0 takes one message, and waits only a little when none comes.
    ASSERT_EQ(write(tty, "xy", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(RS_Recept(3, buffer, 6, &count, 0), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buffer[0], 'x');
    // ClearRx drops what waits.
    EXPECT_EQ(ClearRx(3), 0);
    auto start = Clock::now();
    EXPECT_EQ(RS_Recept(3, buffer, 6, &count, 0), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

    // A gap without messages ends a read of 10 with what came.
    std::thread sender([&] {
        EXPECT_EQ(write(tty, "123", 3), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(write(tty, "456", 3), 3);
    });
    EXPECT_EQ(RS_Recept(3, buffer, 10, &count, 100), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "123");
    sender.join();
    EXPECT_EQ(RS_Recept(3, buffer, 10, &count, 100), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "456");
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
        RS_Recept(2, buffer, 3, &count, 500);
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
    OsSel11();
    ASSERT_EQ(MirtelConfigurePort(2, kVirtual, name.c_str()), 0);
    ASSERT_EQ(OsInit2(9600, 8, 0), 0) << boxes();
    EXPECT_EQ(OsTransmit2(0x1FF), 1);
    const std::vector<std::string> expected = {"1026 5 65",   "1026 5 0",  "1026 5 127",
                                               "1026 5 -128", "1026 5 -1", "1026 2 -1"};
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
    // The failed port sends and receives nothing; the next RS_Init tries anew.
    unsigned char b = 1;
    unsigned count = 0;
    EXPECT_EQ(RS_Recept(4, &b, 1, &count, 0), 0);
    ASSERT_EQ(MirtelConfigurePort(4, kVirtual, probe("connect").c_str()), 0);
    EXPECT_EQ(RS_Init(4, 9600, 8, 0), 0);
    EXPECT_EQ(report("start").size(), 2u);
}

}  // namespace
