// Stands in for a port emulator program and tells the test what it got:
//
//   probe_port never|connect REPORT NUMBER -hWnd=FD -hMutex=FD
//
// Appends to REPORT its start (process id and process group), its arguments,
// its open descriptors and where standard input comes from. "connect" then
// sends the connect record and reports every record it receives; "never"
// sends nothing. Ends when the port's socket closes, on SIGTERM, or after 30 s.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/port-emulator/port_messages.h"

namespace {

int g_report = -1;

void report(const std::string& line) {
    std::string l = line + "\n";
    if (write(g_report, l.data(), l.size()) < 0) std::exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_report = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_report < 0) return 2;
    report("start " + std::to_string(getpid()) + " group " + std::to_string(getpgrp()));
    std::string args = "args";
    for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
    report(args);
    std::string fds = "fds";
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd != own && fd != g_report) fds += " " + std::to_string(fd);
        }
        closedir(d);
    }
    report(fds);
    char in[256] = {};
    ssize_t n = readlink("/proc/self/fd/0", in, sizeof in - 1);
    report(std::string("stdin ") + (n > 0 ? in : "?"));

    int window = std::atoi(argv[argc - 2] + std::strlen("-hWnd="));
    using namespace port_messages;
    if (std::strcmp(argv[1], "connect") == 0) {
        unsigned char bytes[kRecordBytes];
        encode({kConnect, static_cast<uint32_t>(getpid()), 0}, bytes);
        send(window, bytes, sizeof bytes, MSG_NOSIGNAL);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{window, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        unsigned char packet[4096];
        ssize_t got = recv(window, packet, sizeof packet, 0);
        if (got <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(kRecordBytes) <= got; at += kRecordBytes) {
            Record r = decode(packet + at);
            report("record " + std::to_string(r.message) + " " + std::to_string(r.first) + " " +
                   std::to_string(r.second));
        }
    }
    report("end");
    return 0;
}
