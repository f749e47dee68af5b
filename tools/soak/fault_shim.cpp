// libsoak_faults.so: preloaded into the program by the fault campaign, it
// watches the calls that change files in the working directory and, as the
// environment asks,
//   SOAK_TRACE=PATH        appends one line per such call to PATH: its number,
//                          the microseconds since the program was loaded, the
//                          call and the file's name;
//   SOAK_KILL_AT=K         kills the process with SIGKILL just before the K-th
//                          such call (counted from 1), as a power cut would;
//   SOAK_FAIL=OP:ERR:NAME[,...]  makes every call OP (open, write, fsync,
//                          rename, unlink, close) on a file whose name matches
//                          the pattern NAME fail with ERR (ENOSPC, EIO, EACCES,
//                          EROFS, EDQUOT).
// Nothing else changes: every call goes on to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Stands in front of the C library's file functions by defining the same names, so a preloaded
// program enters these first. Paths go through path_watch, descriptors and streams through
// fd_watch; both look for a bare file name and hand it to watch, which counts, traces, kills or
// picks an error. Zero sends the call on through real, while another value becomes errno and the
// function's failure result. The settings are read once and, like the counter, shared by all
// threads.
struct Rule {
    // The sscanf in load_config limits op to 15 characters and pattern to 63, leaving room for the
    // final zero; change sizes and limits together.
    char op[16];
    int error;
    char pattern[64];
};

// Filled by load_config inside call_once and only read afterwards, so threads read it without a
// lock.
struct Config {
    bool ready = false;
    char cwd[4096] = {};
    long kill_at = 0;
    int trace_fd = -1;
    Rule rules[8] = {};
    int rule_count = 0;
};

Config g_config;
// The moment the program was loaded, for the times in the trace.
timespec g_loaded = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}();
std::once_flag g_once;
// One count for the whole process, across threads, operations and files, so K can name any watched
// call.
std::atomic<long> g_count{0};
// Set while watch does its own work, so that a file call made from there on the same thread is
// neither counted nor failed.
thread_local bool t_inside = false;

// RTLD_NEXT searches the libraries after this one, which finds the C library's function instead of
// the wrapper of the same name. F must match that function's signature, as the cast hides a
// mismatch.
template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int error_named(const char* name) {
    struct Named {
        const char* name;
        int value;
    };
    static const Named kErrors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
                                    {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EPERM", EPERM}};
    for (const Named& e : kErrors)
        if (std::strcmp(e.name, name) == 0) return e.value;
    // An unknown name still makes a fault: "ENOENT" is not in the table and gives EIO.
    return EIO;
}

void load_config() {
    Config& c = g_config;
    // Taken once: a later chdir does not move the watched directory. On failure the empty string
    // remains, and bare names still match.
    if (!getcwd(c.cwd, sizeof c.cwd)) c.cwd[0] = 0;
    // Text that is not a number gives 0, which turns the kill off.
    if (const char* k = std::getenv("SOAK_KILL_AT")) c.kill_at = std::atol(k);
    // Must bypass the open below, which would enter call_once again while this function is still
    // running inside it.
    if (const char* t = std::getenv("SOAK_TRACE"))
        c.trace_fd = real<int (*)(const char*, int, ...)>("open")(
            t, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (const char* f = std::getenv("SOAK_FAIL")) {
        char list[512];
        // strtok_r writes into its input, so it works on a copy and the environment stays intact.
        // Text beyond 511 characters is cut off.
        std::snprintf(list, sizeof list, "%s", f);
        char* save = nullptr;
        for (char* item = strtok_r(list, ",", &save); item && c.rule_count < 8;
             item = strtok_r(nullptr, ",", &save)) {
            Rule& r = c.rules[c.rule_count];
            char err[16] = {};
            // "write:ENOSPC:*" splits into op "write", err "ENOSPC" and pattern "*". An item with
            // fewer than three parts is skipped without raising rule_count, so the next item
            // overwrites its slot.
            if (std::sscanf(item, "%15[^:]:%15[^:]:%63s", r.op, err, r.pattern) != 3) continue;
            r.error = error_named(err);
            ++c.rule_count;
        }
    }
    c.ready = true;
}

// The base name of a path when the file lies in the working directory, else null.
const char* name_in_cwd(const char* path, char* buf, size_t size) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '/');
    // A bare name is relative to the working directory and is returned as it is, without using
    // buf.
    if (!slash) return path;
    size_t dir_len = static_cast<size_t>(slash - path);
    // With cwd "/tmp/w", "/tmp/w/CSET" has a directory part of 6 characters that matches and gives
    // "CSET"; "/tmp/w/sub/x" has 10 and gives null. The comparison is textual, so "./CSET" gives
    // null too.
    if (dir_len == std::strlen(g_config.cwd) && std::strncmp(path, g_config.cwd, dir_len) == 0) {
        std::snprintf(buf, size, "%s", slash + 1);
        return buf;
    }
    return nullptr;
}

const char* name_of_fd(int fd, char* buf, size_t size) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no final zero, hence the byte kept free for it. The link shows the file's
    // present path, so a descriptor kept open across a rename is matched by the new name.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return nullptr;
    target[n] = 0;
    // Pipes, sockets and terminals read as "pipe:[…]" and the like.
    return target[0] == '/' ? name_in_cwd(target, buf, size) : nullptr;
}

// Called before every watched call on a file of the working directory:
// traces it, kills the process when its number has come, and answers the
// error a rule asks for (0: go on).
int watch(const char* op, const char* name) {
    std::call_once(g_once, load_config);
    // Calls without a name here take no number, so only files in the working directory move the
    // count towards K.
    if (!name || t_inside) return 0;
    t_inside = true;
    // Counted even without a trace, so a number read from a traced run can serve as K in a run
    // without one.
    long n = ++g_count;
    if (g_config.trace_fd >= 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 5.9 s to 7.1 s is 2000000 -
        // 800000 = 1200000.
        long us =
            (now.tv_sec - g_loaded.tv_sec) * 1000000L + (now.tv_nsec - g_loaded.tv_nsec) / 1000;
        char line[256];
        int len = std::snprintf(line, sizeof line, "%ld %ld %s %s\n", n, us, op, name);
        // The real write keeps the trace line itself from being counted.
        if (len > 0)
            real<ssize_t (*)(int, const void*, size_t)>("write")(g_config.trace_fd, line,
                                                                 static_cast<size_t>(len));
    }
    // Comes after the trace line, so the fatal call is on record, and before the rules, so a kill
    // wins over a refusal.
    if (g_config.kill_at > 0 && n == g_config.kill_at) kill(getpid(), SIGKILL);
    int error = 0;
    for (int i = 0; i < g_config.rule_count; ++i) {
        const Rule& r = g_config.rules[i];
        // There is no break: when several rules match, the last one decides.
        if (std::strcmp(r.op, op) == 0 && fnmatch(r.pattern, name, 0) == 0) error = r.error;
    }
    t_inside = false;
    return error;
}

// O_RDONLY is 0 on Linux, so a plain read gives false, while O_RDONLY with O_CREAT counts because
// it may make a file.
bool writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

bool writes(const char* mode) {
    return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
}

// A negative descriptor, as fileno gives for a stream without a file, is let through for the C
// library to judge.
int fd_watch(const char* op, int fd) {
    std::call_once(g_once, load_config);
    if (t_inside || fd < 0) return 0;
    char buf[256];
    return watch(op, name_of_fd(fd, buf, sizeof buf));
}

int path_watch(const char* op, int dirfd, const char* path) {
    // Needed before watch does the same, because name_in_cwd already reads the stored directory.
    std::call_once(g_once, load_config);
    if (t_inside || !path) return 0;
    char buf[256];
    // A relative path under another directory descriptor is let through unwatched; an absolute
    // path ignores dirfd.
    if (path[0] != '/' && dirfd != AT_FDCWD) return 0;
    return watch(op, name_in_cwd(path, buf, sizeof buf));
}

mode_t mode_arg(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Returns from the function that uses it, so it suits only those that report failure as -1; the
// stdio wrappers return null, 0 or EOF themselves.
#define FAIL_WITH(e) \
    do {             \
        errno = (e); \
        return -1;   \
    } while (0)

}  // namespace

extern "C" {

// Variable arguments cannot be passed on as they are, so the mode is taken out and handed over
// explicitly.
int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags))
        if (int e = path_watch("open", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

// Preloading replaces functions by exact name, so each variant needs a wrapper; all the open
// variants share the operation "open".
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags))
        if (int e = path_watch("open", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags))
        if (int e = path_watch("open", dirfd, path)) FAIL_WITH(e);
    return real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (writes(flags))
        if (int e = path_watch("open", dirfd, path)) FAIL_WITH(e);
    return real<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

// Needs no test of flags, as creat opens for writing by definition.
int creat(const char* path, mode_t mode) {
    if (int e = path_watch("open", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*, mode_t)>("creat")(path, mode);
}

int __open_2(const char* path, int flags) {
    if (writes(flags))
        if (int e = path_watch("open", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {
    if (writes(flags))
        if (int e = path_watch("open", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*, int)>("__open64_2")(path, flags);
}

FILE* fopen(const char* path, const char* mode) {
    if (writes(mode))
        if (int e = path_watch("open", AT_FDCWD, path)) return errno = e, nullptr;
    return real<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    if (writes(mode))
        if (int e = path_watch("open", AT_FDCWD, path)) return errno = e, nullptr;
    return real<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (int e = fd_watch("write", fd)) FAIL_WITH(e);
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    if (int e = fd_watch("write", fd)) FAIL_WITH(e);
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
    if (int e = fd_watch("write", fd)) FAIL_WITH(e);
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, data, size, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    if (int e = fd_watch("write", fd)) FAIL_WITH(e);
    return real<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, iov, count);
}

// Counts calls, not transfers to the file: a buffered fwrite is one "write" even if nothing leaves
// the buffer yet. A refusal reports 0 items written.
size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (int e = fd_watch("write", fileno(f))) return errno = e, 0;
    return real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size, count, f);
}

int fflush(FILE* f) {
    // fflush(nullptr) flushes all output streams and has no single name to match, so it passes
    // unwatched.
    if (f)
        if (int e = fd_watch("write", fileno(f))) return errno = e, EOF;
    return real<int (*)(FILE*)>("fflush")(f);
}

int fclose(FILE* f) {
    if (int e = fd_watch("close", fileno(f))) {
        // The stream is really closed even when failure is reported, so nothing leaks. errno is
        // set afterwards because this call may change it.
        real<int (*)(FILE*)>("fclose")(f);
        return errno = e, EOF;
    }
    return real<int (*)(FILE*)>("fclose")(f);
}

int fsync(int fd) {
    if (int e = fd_watch("fsync", fd)) FAIL_WITH(e);
    return real<int (*)(int)>("fsync")(fd);
}

// Shares the operation "fsync", so one rule covers both kinds of flush.
int fdatasync(int fd) {
    if (int e = fd_watch("fsync", fd)) FAIL_WITH(e);
    return real<int (*)(int)>("fdatasync")(fd);
}

// Changes the file's contents, so it counts as "write".
int ftruncate(int fd, off_t size) {
    if (int e = fd_watch("write", fd)) FAIL_WITH(e);
    return real<int (*)(int, off_t)>("ftruncate")(fd, size);
}

int close(int fd) {
    if (int e = fd_watch("close", fd)) {
        // The descriptor is released before the error is reported, so the caller must not close it
        // again.
        real<int (*)(int)>("close")(fd);
        FAIL_WITH(e);
    }
    return real<int (*)(int)>("close")(fd);
}

// Matched by the target's name: renaming .CSET.tmp to CSET is caught by the pattern "CSET", not by
// ".CSET.tmp".
int rename(const char* from, const char* to) {
    if (int e = path_watch("rename", AT_FDCWD, to)) FAIL_WITH(e);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (int e = path_watch("rename", to_dir, to)) FAIL_WITH(e);
    return real<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir,
                                                                         to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (int e = path_watch("rename", to_dir, to)) FAIL_WITH(e);
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
        from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
    if (int e = path_watch("unlink", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    if (int e = path_watch("unlink", dirfd, path)) FAIL_WITH(e);
    return real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

// Counts as "unlink", so a rule for that operation also stops files deleted this way.
int remove(const char* path) {
    if (int e = path_watch("unlink", AT_FDCWD, path)) FAIL_WITH(e);
    return real<int (*)(const char*)>("remove")(path);
}

}  // extern "C"
