// The RAM image: the terminal's working data, a record of 6487 bytes kept in
// the file "RAM" (written through a temporary file beside it), with the terminal's 32 option flags
// packed into it; and the fatal-error stop.
#pragma once

#include <cstdint>

namespace app {

inline constexpr unsigned kRamImageSize = 6487;
inline constexpr uint32_t kDefaultFlagsWord = 0x70214ABD;

// The record as it lies in the file (little-endian). This system keeps every
// reserved field zero.
struct __attribute__((packed)) RamImage {
    uint8_t reserved0[6297];
    uint32_t flags_word;         // offset 6297: the packed flag set
    uint8_t session_calls_made;  // offset 6301: calls of the current collection session
    uint8_t reserved1[154];
    uint8_t last_session_date[3];  // offset 6456: day, month, year - 1900
    uint8_t reserved2[21];
    uint8_t last_session_time[3];  // offset 6480: hour, minute, second
    uint8_t reserved3[4];
};
static_assert(sizeof(RamImage) == kRamImageSize);

extern RamImage ram_image;

// The last collection session, read in place in the image.
inline constexpr uint8_t (&last_session_date)[3] = ram_image.last_session_date;
inline constexpr uint8_t (&last_session_time)[3] = ram_image.last_session_time;
inline constexpr uint8_t& session_calls_made = ram_image.session_calls_made;

// The flag set: 6 bytes this system does not use, then 32 flag bytes, flag 0
// first; a flag is on when its byte is nonzero.
struct FlagSet {
    uint8_t unused[6];
    uint8_t flags[32];
};
static_assert(sizeof(FlagSet) == 38);

extern FlagSet flag_set;

// Bit i = flag i.
uint32_t flags_pack(const FlagSet& set);
// Flag byte i = 1 when bit i is set, else 0.
void flags_unpack(uint32_t word, FlagSet& set);

// Writes the image to a temporary file, flushes it and puts it in place of
// "RAM" in one step (file_replace.h: links followed, mode and owner kept).
// 0 when "RAM" holds the current image; -1 otherwise, after a report on the
// printer and the display when "RAM" may not be replaced (open error) or the
// image cannot be written (write error).
int ram_image_save();

// The program's own exit codes for its file errors.
inline constexpr int kExitFatalError = 5;    // the fatal error
inline constexpr int kExitUnreadable = 6;    // a file at start is there but cannot be read

// "FATAL ERROR" and the two codes on the display and the printer, then one
// line on standard error naming the file and the reason, then the terminal
// switches off with exit code kExitFatalError. Does not return.
[[noreturn]] void fatal_error(int32_t a, int32_t b, const char* file = nullptr,
                              const char* reason = nullptr);

// A file read at start is there but cannot be read (permission, a pipe, a
// device): why, on standard error and the display, then the program ends with
// kExitUnreadable without writing anything.
[[noreturn]] void start_refused(const char* file, const char* reason);

}  // namespace app
