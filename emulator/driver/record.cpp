// Records a session as a key script (MIRTEL_RECORD), in any front-end: every
// key-down, typed character and close that took effect, in the order they
// did, as the words that play them again headless. A key pressed at a
// settled screen is its key word, with the screen's text as a comment before
// it; one typed ahead while the terminal was busy is `ahead KEY`; one that
// ended a timed wait (a notice) is `cut KEY`; typed characters are `type`.
// Keys that never took effect (the keypad off, the queue emptied) are left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "display_coding.h"
#include "key_names.h"
#include "mirtel.h"
#include "recognise.h"

namespace mirtel {
namespace {

std::mutex g_mutex;
int g_fd = -1;
std::string g_last_screen;  // the screen text last written as a comment
bool g_typing = false;      // a `type` line is open

void write_all(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(g_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk loses the rest; the session goes on
        done += static_cast<size_t>(n);
    }
}

// The screen as a comment line, when it differs from the last one written.
void note_screen() {
    uint8_t screen[1024], display[1024];
    MirtelReadScreen(screen);
    display_from_screen(screen, display);
    std::string text;
    for (const std::string& line : recognise_text(display))
        text += (text.empty() ? "" : " | ") + line;
    if (text == g_last_screen) return;
    g_last_screen = text;
    write_all("# " + text + "\n");
}

void end_typing() {
    if (!g_typing) return;
    g_typing = false;
    write_all("\n");
}

void record(int what, int how, unsigned vk, int alt, unsigned ch) {
    std::lock_guard lock(g_mutex);
    if (what == MIRTEL_RECORD_TYPED) {
        // Each character goes out at once: a session cut off keeps it.
        if (!g_typing) {
            note_screen();
            write_all("type ");
            g_typing = true;
        }
        std::string utf8;
        coding::append_utf8(utf8, static_cast<char32_t>(ch));
        write_all(utf8);
        return;
    }
    end_typing();
    if (what == MIRTEL_RECORD_CLOSE) {
        if (how == MIRTEL_RECORD_SETTLED) {
            note_screen();
            write_all("wait\n");
        }
        write_all("close\n");
        return;
    }
    const std::string name = (alt ? "Alt+" : "") + key_name(vk);
    if (how == MIRTEL_RECORD_SETTLED) {
        note_screen();
        write_all(name + "\n");
    } else {
        write_all((how == MIRTEL_RECORD_AHEAD ? "ahead " : "cut ") + name + "\n");
    }
}

}  // namespace
}  // namespace mirtel

// Starts recording into the file at path (made anew, readable by its owner
// alone: a session holds what was typed, PINs among it). 0, or the errno.
// A regular file that is there already (also behind a link) is emptied and
// made its owner's alone; a terminal or a pipe is written as it is.
extern "C" __attribute__((visibility("default"))) int mirtel_record_start(const char* path) {
    using namespace mirtel;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0 ||
        (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)) {
        const int error = errno;
        close(fd);
        return error;
    }
    {
        std::lock_guard lock(g_mutex);
        g_fd = fd;
        write_all(
            "# A recorded session. Play it again in the same folder state with\n"
            "# MIRTEL_FRONTEND=headless MIRTEL_SCRIPT=<this file>\n");
    }
    MirtelSetRecordHook(record);
    return 0;
}
