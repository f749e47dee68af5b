// Test helpers: a program left running as a child process, with extra
// environment variables and its own working directory, and waiting for a
// condition with a generous limit. (process.h runs a program to its end.)
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace testing_support {

// Calls `done` until it answers true or the limit has passed.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A key that reaches a program before it waits for one is dropped (every
// wait starts with an empty queue), so the key is pressed again until what
// it should bring about shows.
inline bool press_until(const std::function<void()>& press, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        press();
        if (eventually(done, std::chrono::seconds(3))) return true;
    }
    return false;
}

// The path of a program found through PATH; the name itself if not found.
inline std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

class ChildProcess {
  public:
    // env: "NAME=value" entries added to (or replacing) this process's
    // environment. keep_fd: a descriptor the child keeps, or -1. quiet: its
    // output goes to /dev/null. The child dies with the test.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& cwd, int keep_fd = -1, bool quiet = false) {
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const std::string& o : env)
                if (entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0) replaced = true;
            if (!replaced) entries.push_back(entry);
        }
        for (const std::string& o : env) entries.push_back(o);
        std::vector<char*> envp, args;
        for (std::string& e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_copy = argv;
        if (!argv_copy.empty()) argv_copy[0] = find_program(argv_copy[0]);
        for (std::string& a : argv_copy) args.push_back(a.data());
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
            if (quiet) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
            }
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            int s;
            waitpid(pid_, &s, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The wait status once the child has ended within the limit.
    std::optional<int> wait_for(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (status_ || pid_ <= 0) return status_;
        eventually(
            [&] {
                int s;
                if (waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
                return status_.has_value();
            },
            limit);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace testing_support
