// A port emulator program that plays a script, to put the library's reading
// to the test, hostile records included:
//
//   scripted_port SCRIPT NUMBER -hWnd=FD -hMutex=FD
//
// It connects, then plays SCRIPT's lines in order:
//
//   wait          waits for a record from the library (a byte the test sends)
//   sleep MS      sleeps MS milliseconds
//   send WORD...  sends one packet of records: a number is a byte record of
//                 that value; @HEX a record of that message with parameters
//                 0; WORD*N repeats the record N times
//   flood         sends records outside the user range as fast as the port
//                 takes them, until the library closes it
//   shards        the same with packets too short to hold a record
//   exit          ends the program
//   again         starts the script over
//
// After each packet it appends "sent NANOSECONDS" (the steady clock, which
// the test shares) to SCRIPT.log. At the end of the script it serves on
// without sending, until the library closes the port.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/port-emulator/port_messages.h"

namespace {

using namespace port_messages;

int g_window = -1;

bool send_packet(const std::vector<Record>& records) {
    std::vector<unsigned char> packet(records.size() * kRecordBytes);
    for (size_t i = 0; i < records.size(); ++i) encode(records[i], &packet[i * kRecordBytes]);
    for (;;) {
        ssize_t n = send(g_window, packet.data(), packet.size(), MSG_NOSIGNAL);
        if (n >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// Waits for a packet from the library; false when it has closed the port.
bool receive() {
    unsigned char packet[4096];
    for (;;) {
        ssize_t n = recv(g_window, packet, sizeof packet, 0);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

Record parse_record(const std::string& word, unsigned number) {
    if (word[0] == '@')
        return {static_cast<uint32_t>(std::strtoul(word.c_str() + 1, nullptr, 16)), 0, 0};
    return {kByte, number, std::atoi(word.c_str())};
}

// Records outside the user range, in turn below and above it; or packets
// too short to hold a record.
void flood(unsigned number, bool shards) {
    const std::vector<Record> packet = {
        {0, number, 'f'}, {0x3FF, number, 'f'}, {0x8000, number, 'f'}, {0xFFFFFFFF, number, 'f'}};
    const unsigned char shard[5] = {2, 4, 0, 0, 1};
    for (;;) {
        pollfd p{g_window, POLLOUT, 0};
        poll(&p, 1, -1);
        if (p.revents & (POLLHUP | POLLERR)) return;
        bool sent =
            shards ? send(g_window, shard, sizeof shard, MSG_NOSIGNAL) >= 0 : send_packet(packet);
        if (!sent) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string script = argv[1];
    const unsigned number = static_cast<unsigned>(std::atoi(argv[2]));
    g_window = std::atoi(argv[3] + std::strlen("-hWnd="));
    std::ofstream log(script + ".log", std::ios::app);
    std::vector<std::string> lines;
    {
        std::ifstream in(script);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    if (!send_packet({{kConnect, static_cast<uint32_t>(getpid()), 0}})) return 1;
    for (size_t at = 0; at < lines.size(); ++at) {
        std::istringstream words(lines[at]);
        std::string command;
        words >> command;
        if (command == "wait") {
            if (!receive()) return 0;
        } else if (command == "sleep") {
            int ms = 0;
            words >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else if (command == "send") {
            std::vector<Record> records;
            for (std::string word; words >> word;) {
                size_t star = word.find('*');
                int times = star == std::string::npos ? 1 : std::atoi(word.c_str() + star + 1);
                Record r = parse_record(word.substr(0, star), number);
                records.insert(records.end(), static_cast<size_t>(times), r);
            }
            if (!send_packet(records)) return 1;
            auto now = std::chrono::steady_clock::now().time_since_epoch();
            log << "sent " << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()
                << std::endl;
        } else if (command == "flood" || command == "shards") {
            flood(number, command == "shards");
            return 0;
        } else if (command == "exit") {
            return 0;
        } else if (command == "again") {
            at = static_cast<size_t>(-1);
        }
    }
    while (receive()) {
    }
    return 0;
}
