/*
 * Runs a program as a child process with pipes on its standard streams, and offers the file
 * helpers that prepare its folder and inspect its output. One loop in run_program does all the
 * work in turn: it feeds the input, empties both outputs, samples memory and descriptors from
 * /proc, and looks for the child's end or its time limit. In line mode the next line is written
 * only when the pipe is empty, which lets the caller know how far the program had read. State is
 * kept in locals and the returned result, so several threads can run programs at once.
 */
#include "runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time neither triggers nor delays a time limit.
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the entries of the process's fd folder in /proc, leaving out "." and "..". Gives 0 when
// the folder cannot be opened, for instance because the process is gone.
int count_fds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(path.c_str());
    if (!d) return 0;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// Resident memory now and at its peak, read once the child runs the program:
// before its exec the child is a copy of this process, with its memory and
// its descriptors. False while that is so.
bool memory_kib(pid_t pid, const std::string& name, long* now, long* peak) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool ours = false;
    while (std::getline(status, line)) {
        if (line.compare(0, 5, "Name:") == 0) {
            // A program called korvant-settings is listed as korvant-setting, so the full name is
            // cut the same way before comparing.
            size_t at = line.find_first_not_of(" \t", 5);
            // The kernel keeps the first 15 bytes of the name.
            ours = at != std::string::npos && line.substr(at) == name.substr(0, 15);
            if (!ours) return false;
        }
        // If the status has no such lines, the caller's values stay untouched, so they must be set
        // beforehand.
        if (line.compare(0, 6, "VmRSS:") == 0) *now = std::strtol(line.c_str() + 6, nullptr, 10);
        if (line.compare(0, 6, "VmHWM:") == 0) *peak = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return ours;
}

// The environment of this process with the job's entries laid over it.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    // Inherited entries with a name that the job also sets are dropped, since with two of the same
    // name the child might see the old one. Entries of the job are all added, in their order.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Adds the flag to those already set on the descriptor.
void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; false once the other end is closed.
bool drain(int fd, std::string* into) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into->append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return false;
        // Nothing left to read, or an interrupted read, leaves the pipe open for the next round;
        // any other error is treated like a closed end.
        return errno == EAGAIN || errno == EINTR;
    }
}

}  // namespace

// The order matters: a child killed by the time limit also has a signal as its code, and would
// otherwise be described as a plain signal 9.
std::string RunResult::describe() const {
    char text[96];
    if (timed_out)
        std::snprintf(text, sizeof text, "hang (killed after %.0f s)", seconds);
    else if (killed)
        std::snprintf(text, sizeof text, "killed on purpose");
    else if (exited)
        std::snprintf(text, sizeof text, "exit %d", code);
    else
        std::snprintf(text, sizeof text, "signal %d (%s)", code, strsignal(code));
    return text;
}

// Returns once the child has ended and been reaped. If a pipe or the fork fails, the result has
// code -1 and exited is not set here, with the reason in err.
RunResult run_program(const RunSpec& job) {
    RunResult result;
    int in[2], out[2], err[2];
    // Close-on-exec keeps these pipes out of children that other threads start at the same moment;
    // such a child would hold a write end open and delay the end of file. The copies made by dup2
    // do not carry the flag.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
        result.code = -1;
        result.err = "pipe failed";
        return result;
    }
    // Strings and pointer arrays are built before the fork, because allocating memory in the child
    // of a threaded process can deadlock. The arrays point into env and args, which must stay
    // unchanged until then.
    std::vector<std::string> env = child_environment(job.env);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = job.argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded program.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!job.dir.empty() && chdir(job.dir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        // A failed chdir or exec shows up as an ordinary exit with code 126 or 127.
        _exit(127);
    }
    // The read end stays open here too, to see how much of the input is unread.
    int in_read = in[0];
    if (!job.feed_lines) close(in_read), in_read = -1;
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        if (in_read >= 0) close(in_read);
        close(out[0]);
        close(err[0]);
        result.code = -1;
        result.err = "fork failed";
        return result;
    }
    // With blocking pipes, this process could wait on a full input while the child waits on a full
    // output, and neither would go on.
    set_nonblocking(in[1]);
    set_nonblocking(out[0]);
    set_nonblocking(err[0]);

    size_t written = 0;
    int in_fd = in[1];
    // With no input the child sees the end of its input at once.
    if (job.input.empty()) close(in_fd), in_fd = -1;
    bool out_open = true, err_open = true, ended = false;
    int status = 0;
    rusage usage{};
    size_t fed_up_to = 0;  // with feed_lines: the end of the lines written so far
    std::string program_name = job.argv[0].substr(job.argv[0].rfind('/') + 1);
    Clock::time_point next_sample = start;
    while (!ended) {
        pollfd fds[3];
        nfds_t n = 0;
        if (in_fd >= 0 && !job.feed_lines) fds[n++] = {in_fd, POLLOUT, 0};
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        // Line feeding and timed kills need a short wait of 0.2 ms; otherwise 20 ms is enough, as
        // poll wakes earlier for output.
        bool fine = job.feed_lines || job.kill_after_us >= 0;
        timespec tick = {0, fine ? 200000 : 20000000};
        ppoll(fds, n, &tick, nullptr);
        if (in_fd >= 0 && job.feed_lines) {
            int unread = 0;
            ioctl(in_read, FIONREAD, &unread);
            // An empty pipe with everything written means that the child has taken the whole line.
            // For "Up\nEsc\n", fed_up_to goes 0, 3, 7: the first round counts nothing, each later
            // one counts a line, and at 7 the input is closed with 2 lines taken.
            if (unread == 0 && written == fed_up_to) {
                if (fed_up_to > 0) ++result.lines_taken;
                if (fed_up_to == job.input.size()) {
                    close(in_fd), in_fd = -1;
                } else {
                    size_t eol = job.input.find('\n', fed_up_to);
                    fed_up_to = eol == std::string::npos ? job.input.size() : eol + 1;
                }
            }
        }
        if (in_fd >= 0 && written < (job.feed_lines ? fed_up_to : job.input.size())) {
            size_t upto = job.feed_lines ? fed_up_to : job.input.size();
            ssize_t w = write(in_fd, job.input.data() + written, upto - written);
            // A partial write is continued in the next round from here.
            if (w > 0) written += static_cast<size_t>(w);
            if (w < 0 && errno != EAGAIN && errno != EINTR) close(in_fd), in_fd = -1;
            if (!job.feed_lines && written == job.input.size()) close(in_fd), in_fd = -1;
        }
        if (out_open) out_open = drain(out[0], &result.out);
        if (err_open) err_open = drain(err[0], &result.err);
        // At most one sample every 5 ms, so that reading /proc does not slow the feeding.
        if (job.sample && Clock::now() >= next_sample) {
            next_sample = Clock::now() + std::chrono::milliseconds(5);
            long rss = 0, peak = 0;
            if (memory_kib(pid, program_name, &rss, &peak)) {
                int fdn = count_fds(pid);
                if (fdn > result.peak_fds) result.peak_fds = fdn;
                result.rss_kib.push_back(rss);
                result.peak_kib = std::max(result.peak_kib, peak);
            }
        }
        pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) {
            ended = true;
            break;
        }
        double elapsed = since(start);
        // Each kill is sent once; the loop goes on until wait4 has collected the child, so no
        // zombie is left.
        if (job.kill_after_us >= 0 && !result.killed && elapsed * 1e6 >= job.kill_after_us) {
            kill(pid, SIGKILL);
            result.killed = true;
        } else if (elapsed > job.time_limit_s && !result.timed_out) {
            kill(pid, SIGKILL);
            result.timed_out = true;
        }
    }
    if (in_read >= 0) {
        // The program may have taken the last line written just before it ended.
        int unread = 0;
        ioctl(in_read, FIONREAD, &unread);
        // An input still open means that the loop had not yet counted this line.
        if (in_fd >= 0 && fed_up_to > 0 && written == fed_up_to && unread == 0)
            ++result.lines_taken;
        close(in_read);
    }
    result.seconds = since(start);
    if (in_fd >= 0) close(in_fd);
    // A child of the program may still hold the pipes: read what is there, briefly.
    for (int i = 0; i < 50 && (out_open || err_open); ++i) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        poll(fds, 2, 10);
        if (out_open) out_open = drain(out[0], &result.out);
        if (err_open) err_open = drain(err[0], &result.err);
    }
    close(out[0]);
    close(err[0]);
    // The code is the exit status when exited is set, and the signal number otherwise.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.code = WTERMSIG(status);
    }
    if (result.killed && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        result.killed = false;  // it had ended on its own before the kill landed
    return result;
}

// Leaves the data untouched when the file cannot be opened.
bool read_file(const std::string& path, std::string* data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *data = s.str();
    return true;
}

bool write_file(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

// True for folders and other kinds of file as well, not only regular ones.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool make_dirs(const std::string& path) {
    // Creates each leading part in turn: for /tmp/a/b that is /tmp, /tmp/a and /tmp/a/b. Starting
    // at 1 skips the empty part before the first slash, and parts that exist already are no error.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    return true;
}

// Copies regular files only, without going into subfolders, and removes nothing from the target.
bool copy_dir_files(const std::string& from, const std::string& to) {
    if (!make_dirs(to)) return false;
    DIR* d = opendir(from.c_str());
    if (!d) return false;
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string src = from + "/" + e->d_name;
        struct stat st;
        if (stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string data;
        // The earlier result stands last in the chain, so one failed file does not keep the others
        // from being copied.
        ok = read_file(src, &data) && write_file(to + "/" + e->d_name, data) && ok;
    }
    closedir(d);
    return ok;
}

// Removes the regular files and leaves subfolders alone; a folder that does not exist counts as
// empty.
void clear_dir_files(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
    closedir(d);
}

std::string dir_of_self() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    // readlink does not end the text with a zero byte, so the length it returns is used.
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// Gives the whole line around the first mark found, or nothing. Marks are tried in the order of
// the table, so with several reports the earlier mark wins, not the earlier line.
std::string sanitizer_report(const std::string& err) {
    static const char* const kMarks[] = {
        "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
        "ThreadSanitizer: ",       "runtime error: ",      "ERROR: UndefinedBehaviorSanitizer",
    };
    for (const char* mark : kMarks) {
        size_t at = err.find(mark);
        if (at == std::string::npos) continue;
        size_t line_start = err.rfind('\n', at);
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        return err.substr(line_start, err.find('\n', at) - line_start);
    }
    return "";
}

}  // namespace soak
