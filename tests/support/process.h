// Running a program of the build as a child process: in a working folder,
// with extra environment, standard input from a string; output captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs a program to its end and hands back its exit code and output. run_program() prepares the
// environment and arguments, forks, feeds the input through one pipe and collects standard output
// and error through two more until both close or the deadline passes. TempDir supplies the working
// folder and removes it afterwards, so it must outlive the run.
extern char** environ;

namespace testing_support {

// The whole contents of a file (empty when it cannot be read).
inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    int exit_code = -1;  // -1: killed after the time-out or by a signal
    std::string out;
    std::string err;
};

inline RunResult run_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& env, const std::string& input = "",
                             int timeout_ms = 30000, const std::vector<std::string>& args = {}) {
    // The environment is made before fork: the child only calls what is safe there.
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        // Compares up to and including the '=', so "PATH=/x" replaces PATH but leaves PATHEXT
        // alone. Entries of env must therefore contain a '='.
        for (const std::string& x : env)
            replaced |= v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) vars.push_back(v);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> envp;
    // envp points into the strings of vars, so vars must not change from here until the child has
    // called execve.
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_copy = args;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : arg_copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    // The default result has exit code -1, the same as for a killed program.
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep in[1]: while it held a write end of its own input, it would
        // never read the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // The folder changes before execve, so a relative program path is looked up from dir.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent gives up the child's ends; with its own copies of out[1] and err[1] open, the
    // reads below would never see the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that ends without reading its input then makes write() fail instead of killing the
    // test process. The setting stays in force after the call.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);
    RunResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // Output read before the deadline stays in the result; the exit code becomes -1.
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // After a time-out or an interrupted poll the loop goes back to check the deadline.
        if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll() skips negative descriptors, so the finished pipe no longer wakes it.
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A fresh temporary folder, removed with the object.
class TempDir {
  public:
    TempDir() {
        // mkdtemp() writes the name it chose over the X's in tmpl; if it fails, the path stays
        // empty.
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvant-XXXXXX").string();
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string korvant_path() {
    return std::string(BIN_DIR) + "/korvant";
}

}  // namespace testing_support
