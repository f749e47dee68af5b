// The receipt printer: lines appended to Check.txt in the current directory.
// Every call opens the file, appends, flushes and closes it, so another
// program can read it while the terminal runs; it is never truncated.
// PrintInit, which has nothing to do, shares the empty body of the services.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "display_coding.h"
#include "mirtel.h"
#include "window.h"

namespace {

constexpr const char* kFileName = "Check.txt";
constexpr unsigned kLineBytes = 48;

// Open for appending, created when missing; -1 when it cannot be opened.
int open_check_file() {
    return ::open(kFileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // write errors are not reported; closing decides the result
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// Flushes to disk and closes: nonzero if closing succeeded.
int finish(int fd) {
    ::fsync(fd);
    return ::close(fd) == 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int PrtStrCR(const char* text) {
    if (!text) return 0;
    // The line leaves out the diacritic signs of DOS-866, the printer's
    // coding, whatever coding the display uses at the moment.
    char line[kLineBytes + 2];
    unsigned kept = 0;
    for (const char* p = text; *p && kept < kLineBytes; ++p)
        if (!mirtel::coding::is_sign_dos(static_cast<unsigned char>(*p))) line[kept++] = *p;
    line[kept++] = '\r';
    line[kept++] = '\n';

    int fd = open_check_file();
    if (fd < 0) return 0;
    write_all(fd, line, kept);
    pw::print_line(line, kept - 2);  // a front-end that shows the paper
    return finish(fd);
}

int PrtFF(int count) {
    char lines[2 * 255];
    unsigned n = static_cast<unsigned char>(count);
    for (unsigned i = 0; i < n; ++i) {
        lines[2 * i] = '\r';
        lines[2 * i + 1] = '\n';
    }
    int fd = open_check_file();
    if (fd < 0) return 0;
    write_all(fd, lines, 2 * n);
    for (unsigned i = 0; i < n; ++i) pw::print_line("", 0);
    return finish(fd);
}

}  // extern "C"
