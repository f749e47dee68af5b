#include "file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace file_replace {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links
constexpr int kTempTries = 16;
constexpr size_t kSuffixLength = 6;
constexpr char kTempEnd[] = ".tmp";

bool fail(Replacement& r, Step step, int error) {
    r.failed = step;
    r.error = error;
    return false;
}

// Copies parts into out (zero-terminated); false when they do not fit.
bool join(char* out, const char* a, const char* b = "", const char* c = "") {
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    if (la + lb + lc >= kPathMax) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc + 1);
    return true;
}

// The folder part of path with its slash ("" for a bare name, "/" for the root).
void folder_of(const char* path, char* out) {
    const char* slash = std::strrchr(path, '/');
    size_t n = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    std::memcpy(out, path, n);
    out[n] = 0;
}

const char* base_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Follows symbolic links from path to the name that is no link (which may
// not exist). 0, or the errno that stops it.
int resolve(const char* path, char* out, struct stat* st, bool* exists) {
    if (!join(out, path)) return ENAMETOOLONG;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (::lstat(out, st) != 0) {
            if (errno != ENOENT) return errno;
            *exists = false;
            return 0;
        }
        if (!S_ISLNK(st->st_mode)) {
            *exists = true;
            return 0;
        }
        char link[kPathMax];
        ssize_t n = ::readlink(out, link, sizeof link - 1);
        if (n < 0) return errno;
        link[n] = 0;
        if (link[0] == '/') {
            std::memcpy(out, link, static_cast<size_t>(n) + 1);
            continue;
        }
        char folder[kPathMax];
        folder_of(out, folder);
        if (!join(out, folder, link)) return ENAMETOOLONG;
    }
    return ELOOP;
}

// Six letters or digits, different for every call.
void random_suffix(char out[kSuffixLength + 1]) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(::getpid()) << 16) ^
                            (counter++ * 2654435761u);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
            b ^= static_cast<unsigned char>(mix >> 33);
        }
    }
    for (size_t i = 0; i < kSuffixLength; ++i)
        out[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
    out[kSuffixLength] = 0;
}

// True when name is ".BASE.XXXXXX.tmp".
bool is_temp_of(const char* name, const char* base) {
    size_t lb = std::strlen(base), ln = std::strlen(name);
    if (ln != 1 + lb + 1 + kSuffixLength + sizeof kTempEnd - 1) return false;
    return name[0] == '.' && std::memcmp(name + 1, base, lb) == 0 && name[1 + lb] == '.' &&
           std::memcmp(name + 2 + lb + kSuffixLength, kTempEnd, sizeof kTempEnd - 1) == 0;
}

// Removes temporary files of base in folder that a process of this user left
// behind: a writer holds a lock on its file for as long as it writes, so a
// file whose lock can be taken belongs to nobody. Another user's files, links
// and anything but a plain file of one link are left alone.
void remove_stale(const char* folder, const char* base, const char* own) {
    int dir = ::open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            struct Entry {
                ino64_t ino;
                off64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(buffer + at);
            at += e->reclen;
            char path[kPathMax];
            if (!is_temp_of(e->name, base) || !join(path, folder, e->name) ||
                std::strcmp(path, own) == 0)
                continue;
            int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st, now;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::lstat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                ::unlink(path);
            ::close(fd);
        }
    }
    ::close(dir);
}

// A new temporary file beside r.target, locked for as long as it is written.
// The errno of the creation when none can be made.
int create_temp(Replacement& r) {
    char folder[kPathMax];
    folder_of(r.target, folder);
    const char* base = base_of(r.target);
    int error = EEXIST;
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        char suffix[kSuffixLength + 1];
        random_suffix(suffix);
        char name[kPathMax];
        if (!join(name, ".", base, ".") || !join(r.temp, folder, name, suffix) ||
            !join(name, r.temp, kTempEnd))
            return ENAMETOOLONG;
        std::memcpy(r.temp, name, std::strlen(name) + 1);
        int fd = ::open(r.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST) continue;
            r.temp[0] = 0;
            return error;
        }
        // Taken by a remover in the moment before the lock: another name.
        struct stat mine, there;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0 ||
            ::lstat(r.temp, &there) != 0 || mine.st_ino != there.st_ino ||
            mine.st_dev != there.st_dev) {
            ::close(fd);
            continue;
        }
        r.fd = fd;
        remove_stale(folder, base, r.temp);
        return 0;
    }
    r.temp[0] = 0;
    return error;
}

void drop_temp(Replacement& r) {
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    if (r.temp[0]) ::unlink(r.temp);
    r.temp[0] = 0;
}

bool write_all(int fd, const unsigned char* data, size_t size, int* error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The folder holding the renamed file flushed, so that the rename itself
// survives a power cut.
void flush_folder(const char* target) {
    char folder[kPathMax];
    folder_of(target, folder);
    int dir = ::open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

bool begin(Replacement& r, const char* path) {
    r.fd = -1;
    r.in_place = r.created = false;
    r.failed = Step::none;
    r.error = 0;
    r.length = 0;
    r.temp[0] = 0;
    r.mode = 0600;
    r.uid = ::geteuid();
    r.gid = ::getegid();
    if (!path || !*path) return fail(r, Step::open, ENOENT);
    struct stat st;
    bool exists = false;
    if (int e = resolve(path, r.target, &st, &exists)) return fail(r, Step::open, e);
    int own = -1;  // the file itself, open for writing
    if (exists) {
        // Only a regular file is opened: a pipe or a device is refused unopened.
        if (S_ISDIR(st.st_mode)) return fail(r, Step::open, EISDIR);
        if (!S_ISREG(st.st_mode)) return fail(r, Step::open, kNotRegular);
        // The test of the in-place write: a file this process may not write
        // is not replaced either.
        own = ::open(r.target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (own < 0) return fail(r, Step::open, errno);
        if (::fstat(own, &st) != 0 || !S_ISREG(st.st_mode)) {
            int e = errno;
            ::close(own);
            return fail(r, Step::open, S_ISREG(st.st_mode) ? e : kNotRegular);
        }
        r.mode = st.st_mode & 07777;
        r.uid = st.st_uid;
        r.gid = st.st_gid;
        r.in_place = st.st_nlink > 1;
    } else {
        r.created = true;
    }
    if (!r.in_place) {
        int e = create_temp(r);
        // A folder this process may not write: the file itself is rewritten.
        if (e && exists && (e == EACCES || e == EPERM)) {
            r.in_place = true;
        } else if (e) {
            if (own >= 0) ::close(own);
            return fail(r, Step::open, e);
        } else if (exists && (r.uid != ::geteuid() || r.gid != ::getegid()) &&
                   ::fchown(r.fd, r.uid, r.gid) != 0) {
            // The new file could not have the old one's owner.
            drop_temp(r);
            r.in_place = true;
        }
    }
    if (r.in_place) {
        r.fd = own;
        // The descriptor was opened non-blocking only for the test.
        ::fcntl(r.fd, F_SETFL, ::fcntl(r.fd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    if (own >= 0) ::close(own);
    return true;
}

bool write(Replacement& r, const void* data, size_t size) {
    if (r.failed != Step::none || r.fd < 0) return false;
    int error = 0;
    if (!write_all(r.fd, static_cast<const unsigned char*>(data), size, &error))
        return fail(r, Step::write, error);
    r.length += static_cast<off_t>(size);
    return true;
}

bool commit(Replacement& r) {
    if (r.failed != Step::none || r.fd < 0) {
        abandon(r);
        return false;
    }
    if (r.in_place) {
        bool ok = ::ftruncate(r.fd, r.length) == 0 || fail(r, Step::write, errno);
        ok = ok && (::fsync(r.fd) == 0 || fail(r, Step::flush, errno));
        ok = (::close(r.fd) == 0 || fail(r, Step::close, errno)) && ok;
        r.fd = -1;
        return ok;
    }
    // The owner was given at the start; the mode last, so that the bytes are
    // never readable by more than this user while they are written.
    if (::fchmod(r.fd, r.mode) != 0) {
        fail(r, Step::flush, errno);
        drop_temp(r);
        return false;
    }
    if (::fsync(r.fd) != 0) {
        fail(r, Step::flush, errno);
        drop_temp(r);
        return false;
    }
    int fd = r.fd;
    r.fd = -1;
    if (::close(fd) != 0) {
        fail(r, Step::close, errno);
        drop_temp(r);
        return false;
    }
    if (::rename(r.temp, r.target) != 0) {
        fail(r, Step::rename, errno);
        drop_temp(r);
        return false;
    }
    r.temp[0] = 0;
    flush_folder(r.target);
    return true;
}

void abandon(Replacement& r) {
    if (r.in_place) {
        if (r.fd >= 0) ::close(r.fd);
        r.fd = -1;
        return;
    }
    drop_temp(r);
}

const char* reason(int error) {
    if (error == kNotRegular) return "not a regular file";
    const char* text = strerrordesc_np(error);
    return text ? text : "unknown error";
}

int open_for_reading(const char* path, int* error) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        *error = errno;
        return -1;
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // Swapped for something else between the two looks: refused all the same.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = kNotRegular;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace file_replace
