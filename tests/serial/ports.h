// Helpers of the serial-port tests: pseudo-terminals, the message boxes
// shown, the processes the library started, and bounded reads.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mirtel.h"
#include "support/child_process.h"

namespace serial_testing {

// Every message box shown so far, "CAPTION: TEXT" lines.
inline std::string boxes() {
    std::string log(4096, '\0');
    MirtelMessageBoxes(log.data(), static_cast<unsigned>(log.size()));
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

inline std::string com_error(int port, const std::string& message) {
    return "COM-port error: Port " + std::to_string(port) + ":\\n" + message + "\n";
}

// A pseudo-terminal: the test holds the master side; the library opens the
// slave by its path.
class Pty {
  public:
    Pty() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    const std::string& path() const { return path_; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    void send(const std::string& bytes) const {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        (void)n;
    }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// Reads from fd until `size` bytes have come or nothing came for `quiet`
// (long enough for a busy machine by default: the wanted bytes end it).
inline std::string read_some(int fd, size_t size,
                             std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
    std::string out;
    while (out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
        char buf[256];
        ssize_t n = read(fd, buf, std::min(sizeof buf, size - out.size()));
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Process {
    pid_t pid;
    char state;
};

// A process's /proc stat line; empty when it has ended meanwhile (read with
// read(2): a file stream throws for a process that ends under it).
inline std::string stat_line(const char* pid) {
    int fd = open(("/proc/" + std::string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The processes whose parent is this one.
inline std::vector<Process> children() {
    std::vector<Process> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::string stat = stat_line(e->d_name);
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size()) continue;
        char state = stat[close + 2];
        pid_t parent = std::atoi(stat.c_str() + close + 4);
        if (parent == getpid()) out.push_back({pid, state});
    }
    closedir(d);
    return out;
}

// Reaps what has ended; true once no child is left (within the limit).
inline bool children_gone(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return testing_support::eventually(
        [] {
            int status;
            while (waitpid(-1, &status, WNOHANG) > 0) {
            }
            return children().empty();
        },
        limit);
}

inline std::string bin(const std::string& program) {
    return std::string(BIN_DIR) + "/" + program;
}

}  // namespace serial_testing
