// Replacing a whole file the way the user's file system expects. Every file
// the system rewrites whole goes through here, and nothing else renames over
// one.
//
// begin() decides how the file is replaced:
//   - A symbolic link is followed: its target is replaced, in the target's
//     folder, and the link stays.
//   - An existing file that this process cannot open for writing, or that is
//     not a regular file (pipe, device, socket, folder), is refused: nothing is
//     written, and a pipe or a device is never opened (nothing blocks).
//   - Otherwise the bytes go to a temporary file of its own in the file's
//     folder (".NAME.XXXXXX.tmp": O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600), which
//     commit() flushes, gives the old file's mode and owner, renames over the
//     file and follows with a flush of the folder. A crash at any moment
//     leaves the old file or the new one, whole.
//   - A file with more than one hard link, one whose folder this process
//     cannot write, or one whose owner this process cannot give a new file,
//     is rewritten in place and flushed, so that every name sees the change
//     and mode and owner stay.
//   - A missing file is created (mode 0600) in its folder the same way.
// Stale temporary files of this file, left by a killed process of the same
// user, are removed; another user's files are never opened for writing.
//
// Everything here is async-signal-safe (system calls on fixed buffers, no
// allocation, no stdio), so the saved data area can be written from the
// process's ending in a signal handler.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace file_replace {

inline constexpr size_t kPathMax = 4096;
// The reason given when a name holds something other than a regular file.
inline constexpr int kNotRegular = -1;

// The step a replacement failed at.
enum class Step : unsigned char { none, open, write, flush, close, rename };

struct Replacement {
    int fd = -1;            // where the bytes go
    bool in_place = false;  // writing the file itself, not a temporary one
    bool created = false;   // the file did not exist
    Step failed = Step::none;
    int error = 0;  // errno of the failed step, or kNotRegular
    off_t length = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0600;
    char target[kPathMax] = {};  // the file replaced (links followed)
    char temp[kPathMax] = {};    // the temporary file, "" when in place
};

// Prepares the replacement of path; false (r.failed = Step::open, r.error
// saying why) when the file may not be replaced. Nothing on the disk has
// changed then.
bool begin(Replacement& r, const char* path);
// Appends the bytes; false on a failed write (r.failed, r.error), after which
// commit() keeps the old file.
bool write(Replacement& r, const void* data, size_t size);
// Puts the bytes in place of the file, flushed to the disk. False when a step
// failed: the old file is then as it was (except after a failed write in
// place, which no step can undo).
bool commit(Replacement& r);
// Drops the replacement: the old file stays, the temporary file goes.
void abandon(Replacement& r);

// Why a step failed, as one short phrase ("Permission denied", "not a
// regular file"). Static text.
const char* reason(int error);

// Opens an existing regular file for reading, links followed, without ever
// opening anything else (a pipe or a device could block). A descriptor, or
// -1 with *error set: ENOENT when nothing is there (also a dangling link),
// EISDIR for a folder, kNotRegular for a pipe, device or socket, otherwise
// the errno of the failed call (EACCES, ...).
int open_for_reading(const char* path, int* error);

}  // namespace file_replace
