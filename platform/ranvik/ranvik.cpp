// The terminal file API over plain files of the current directory.
#include "ranvik.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "file_replace.h"

namespace {

constexpr int kHandles = 16;
constexpr int kNameMax = 64;
constexpr int kBufferSize = 8192;

enum class Kind { Free, Read, Rewrite, Create };

struct OpenFile {
    Kind kind = Kind::Free;
    int fd = -1;
    bool failed = false;  // a write failed: the file is not put in place
    char name[kNameMax] = {};
    file_replace::Replacement replacement;  // mode 18
    // Reading: bytes [start, end) not yet handed out. Writing (mode 18): bytes [0, end) to write.
    int start = 0;
    int end = 0;
    unsigned char buffer[kBufferSize] = {};
};

// Constant-initialised: the table's pages stay untouched until a file is
// opened, rather than all written by a constructor as the program starts.
constinit OpenFile g_files[kHandles];
std::mutex g_mutex;
// Why the last call of this thread failed.
thread_local const char* t_error = "";

int refused(int error, int result = -1) {
    t_error = file_replace::reason(error);
    return result;
}

// A plain file name: not empty, no folder, not "." or "..", short enough.
bool plain_name(const char* name) {
    if (!name || !*name || std::strlen(name) >= static_cast<size_t>(kNameMax)) return false;
    if (std::strchr(name, '/')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

OpenFile* file_of(int handle) {
    if (handle < 1 || handle > kHandles) return nullptr;
    OpenFile* f = &g_files[handle - 1];
    return f->kind == Kind::Free ? nullptr : f;
}

int take_slot(Kind kind, int fd, const char* name) {
    for (int i = 0; i < kHandles; ++i) {
        OpenFile& f = g_files[i];
        if (f.kind != Kind::Free) continue;
        f.kind = kind;
        f.fd = fd;
        f.failed = false;
        f.start = f.end = 0;
        std::snprintf(f.name, sizeof f.name, "%s", name);
        return i + 1;
    }
    return refused(EMFILE);
}

void release(OpenFile& f) {
    f.kind = Kind::Free;
    f.fd = -1;
}

bool write_all(int fd, const unsigned char* data, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool flush_buffer(OpenFile& f) {
    if (f.end == 0) return !f.failed;
    if (!file_replace::write(f.replacement, f.buffer, static_cast<size_t>(f.end))) f.failed = true;
    f.end = 0;
    return !f.failed;
}

// A file that is there but cannot be read answers -2, so that the caller
// never takes it for a missing one; a folder counts as no file.
int open_read(const char* name) {
    int error = 0;
    int fd = file_replace::open_for_reading(name, &error);
    if (fd < 0) return refused(error, error == ENOENT || error == EISDIR ? -1 : QLV_UNREADABLE);
    int h = take_slot(Kind::Read, fd, name);
    if (h < 0) ::close(fd);
    return h;
}

// Mode 18: the bytes go where the file replacement puts them (a temporary
// file beside the file, or the file itself where it must be rewritten in
// place); the close puts them in place.
int open_rewrite(const char* name) {
    int h = take_slot(Kind::Rewrite, -1, name);
    if (h < 0) return -1;
    OpenFile& f = g_files[h - 1];
    if (!file_replace::begin(f.replacement, name)) {
        release(f);
        return refused(f.replacement.error);
    }
    f.fd = f.replacement.fd;
    return h;
}

}  // namespace

extern "C" {

int QLV_Open(const char* name, int mode) {
    if (!plain_name(name)) return refused(EINVAL);
    std::lock_guard lock(g_mutex);
    switch (mode) {
        case QLV_MODE_TEST:
        case QLV_MODE_READ:
            return open_read(name);
        case QLV_MODE_REWRITE:
            return open_rewrite(name);
        default:
            return refused(EINVAL);
    }
}

int QLV_Create(const char* name, int mode) {
    if (!plain_name(name) || mode != 0) return -1;
    std::lock_guard lock(g_mutex);
    // Emptied only once it is known to be a plain file of this name alone: a
    // pipe is never waited on, a link never followed, a file that other names
    // share (a hard link planted here) never truncated.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return refused(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ftruncate(fd, 0) != 0 ||
        fchmod(fd, 0600) != 0) {
        ::close(fd);
        return refused(S_ISREG(st.st_mode) && st.st_nlink != 1 ? EMLINK
                                                               : file_replace::kNotRegular);
    }
    int h = take_slot(Kind::Create, fd, name);
    if (h < 0) ::close(fd);
    return h;
}

int QLV_Read(int handle, void* buffer, int count) {
    std::lock_guard lock(g_mutex);
    OpenFile* f = file_of(handle);
    if (!f || f->kind != Kind::Read || count < 0 || (count > 0 && !buffer)) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < count) {
        if (f->start == f->end) {
            int want = count - done;
            if (want >= kBufferSize) {
                // Large reads go straight into the caller's buffer.
                ssize_t n = ::read(f->fd, out + done, static_cast<size_t>(want));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<int>(n);
                continue;
            }
            ssize_t n = ::read(f->fd, f->buffer, kBufferSize);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            f->start = 0;
            f->end = static_cast<int>(n);
        }
        int take = std::min(count - done, f->end - f->start);
        std::memcpy(out + done, f->buffer + f->start, static_cast<size_t>(take));
        f->start += take;
        done += take;
    }
    return done;
}

int QLV_Write(int handle, const void* buffer, int count) {
    std::lock_guard lock(g_mutex);
    OpenFile* f = file_of(handle);
    if (!f || f->kind == Kind::Read || count < 0 || (count > 0 && !buffer)) return -1;
    const auto* data = static_cast<const unsigned char*>(buffer);
    if (f->kind == Kind::Create) {
        // Written through at once, so that a failure shows in the result.
        if (!write_all(f->fd, data, static_cast<size_t>(count))) {
            f->failed = true;
            return -1;
        }
        return 0;
    }
    if (f->failed) return -1;
    if (f->end + count > kBufferSize && !flush_buffer(*f)) return -1;
    if (count >= kBufferSize) {
        if (!file_replace::write(f->replacement, data, static_cast<size_t>(count)))
            f->failed = true;
        return f->failed ? -1 : 0;
    }
    std::memcpy(f->buffer + f->end, data, static_cast<size_t>(count));
    f->end += count;
    return 0;
}

int QLV_Close(int handle) {
    std::lock_guard lock(g_mutex);
    OpenFile* f = file_of(handle);
    if (!f) return -1;
    int result = 0;
    switch (f->kind) {
        case Kind::Read:
            ::close(f->fd);
            break;
        case Kind::Create:
            // Flushed, so that a rename after the close moves a complete file.
            if (fsync(f->fd) != 0) result = -1;
            if (::close(f->fd) != 0 || f->failed) result = -1;
            break;
        case Kind::Rewrite:
            // A failed write, flush, close or rename keeps the previous file.
            if (flush_buffer(*f) && file_replace::commit(f->replacement)) break;
            file_replace::abandon(f->replacement);
            t_error = file_replace::reason(f->replacement.error);
            result = -1;
            break;
        case Kind::Free:
            break;
    }
    release(*f);
    return result;
}

int QLV_Delete(const char* name) {
    if (!plain_name(name)) return refused(EINVAL);
    return ::unlink(name) == 0 ? 0 : refused(errno);
}

const char* QLV_Error(void) {
    return t_error;
}

}  // extern "C"
