// The terminal file API: files kept under plain names (no folders) in the
// current directory. Handles are small numbers above 0 from a table of the
// library's own; an unknown or closed handle gives -1.
//
// Writing a file through QLV_Open mode 18 goes through the file replacement
// (file_replace.h): a temporary file beside it that replaces the file only
// when QLV_Close has flushed it to the disk, so a process that dies in the
// middle of a save leaves the previous file whole. Links are followed, an
// existing file keeps its mode and owner, a file this process may not write is
// refused at the open, and a new file gets mode 0600.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The library is built with hidden visibility; these are its exports.
#define RANVIK_API __attribute__((visibility("default")))

// Open modes.
enum {
    QLV_MODE_TEST = 0,      // open for reading; used to test whether a file exists
    QLV_MODE_READ = 16,     // open for reading from the start
    QLV_MODE_REWRITE = 18,  // write the file anew (created when missing), replaced at close
};

// The result of a read open for a file that is there but cannot be read.
enum { QLV_UNREADABLE = -2 };

// Opens name in one of the modes above; a handle above 0, or -1. Reading
// (modes 0 and 16) answers -1 when there is no file (or a folder) and
// QLV_UNREADABLE when one is there that cannot be read (permission, a pipe or
// a device).
RANVIK_API int QLV_Open(const char* name, int mode);
// Creates (or empties) name for writing, mode 0; a handle above 0, or -1.
RANVIK_API int QLV_Create(const char* name, int mode);
// Reads up to count bytes; the number read (short at the end of the file), or -1.
RANVIK_API int QLV_Read(int handle, void* buffer, int count);
// Writes count bytes; 0 when all were written (or taken for writing), -1 otherwise.
RANVIK_API int QLV_Write(int handle, const void* buffer, int count);
// Closes the handle. For a file written in mode 18: flushes it and puts it in
// place of the file, or drops it when a write failed. 0 on success, -1 otherwise.
RANVIK_API int QLV_Close(int handle);
// Deletes name; 0, or -1 (also for a missing file).
RANVIK_API int QLV_Delete(const char* name);
// Why the calling thread's last failed call failed ("Permission denied", "not
// a regular file"); static text.
RANVIK_API const char* QLV_Error(void);

#ifdef __cplusplus
}
#endif
