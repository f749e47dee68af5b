// Runs one program to its end under watch: feeds its standard input, keeps
// what it prints, samples its memory and descriptors, kills it at a chosen
// moment or when it overruns its time, and reports how it ended.
#pragma once

#include <string>
#include <vector>

namespace soak {

struct RunSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string dir;                // working directory
    std::vector<std::string> env;   // NAME=VALUE added to (or replacing in) the environment
    std::string input;              // written to standard input, which is closed after it
    // Write the input a line at a time, each only once the program has taken
    // the one before from the pipe, so that `lines_taken` tells how far it got.
    bool feed_lines = false;
    double time_limit_s = 60;  // killed with SIGKILL past this
    int kill_after_us = -1;    // when 0 or more: SIGKILL this long after the start
    bool sample = false;       // sample resident memory and descriptors while it runs
};

struct RunResult {
    bool exited = false;     // ended by exit(); `code` holds the exit code
    int code = 0;            // exit code, or the signal that ended it
    bool timed_out = false;  // killed for overrunning time_limit_s
    bool killed = false;     // killed on purpose at kill_after_us
    std::string out, err;
    size_t lines_taken = 0;     // with feed_lines: lines the program read from its input
    long peak_kib = 0;          // peak resident memory (getrusage of the child)
    int peak_fds = 0;           // most open descriptors seen
    std::vector<long> rss_kib;  // resident memory samples, in order
    double seconds = 0;
    std::string describe() const;  // "exit 0", "signal 11", "hang (killed after 60 s)"
};

RunResult run_program(const RunSpec& job);

// Files and folders.
bool read_file(const std::string& path, std::string* data);
bool write_file(const std::string& path, const std::string& data);
bool file_exists(const std::string& path);
// Copies every regular file of `from` into `to` (created when missing).
bool copy_dir_files(const std::string& from, const std::string& to);
// Removes every regular file of a folder (not the folder).
void clear_dir_files(const std::string& dir);
bool make_dirs(const std::string& path);
std::string dir_of_self();  // the folder of the running program

// A text of a sanitizer report in what a program printed, or "".
std::string sanitizer_report(const std::string& err);

}  // namespace soak
