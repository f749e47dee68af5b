// The host services. The date and time come from the local clock; the
// environment variable PELLISTO_CLOCK ("YYYY-MM-DD HH:MM:SS") fixes them.
#include "pellisto.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "YYYY-MM-DD HH:MM:SS" naming a day and a time that exist, in the years
// the record holds (1900 ... 2155).
bool parse_clock(const char* text, std::tm* out) {
    int y, mo, d, h, mi, s, used = -1;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
        used != 19 || text[used] != 0)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 2155 || mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59 || d < 1 ||
        h < 0 || mi < 0 || s < 0)
        return false;
    if (d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return false;
    *out = std::tm{};
    out->tm_year = y - 1900;
    out->tm_mon = mo - 1;
    out->tm_mday = d;
    out->tm_hour = h;
    out->tm_min = mi;
    out->tm_sec = s;
    return true;
}

// The fixed clock of PELLISTO_CLOCK; false when it is not set. A value that
// names no date and time ends the program: a run asked for a fixed clock.
bool fixed_clock(std::tm* out) {
    const char* fixed = std::getenv("PELLISTO_CLOCK");
    if (!fixed) return false;
    if (parse_clock(fixed, out)) return true;
    std::fprintf(stderr,
                 "pellisto: PELLISTO_CLOCK=\"%s\" names no date and time that exists "
                 "(write YYYY-MM-DD HH:MM:SS, years 1900 ... 2155)\n",
                 fixed);
    // The host program's own ending, where it has one (the emulator library's).
    using End = void (*)(int);
    if (auto end = reinterpret_cast<End>(dlsym(RTLD_DEFAULT, "MirtelEndProcess"))) end(2);
    std::exit(2);
}

void start() {
    std::tm t;
    fixed_clock(&t);
}

// year - 1900, month 1 ... 12, day, hour, minute, second.
void date_time(unsigned char record[6]) {
    if (!record) return;
    std::tm t{};
    if (!fixed_clock(&t)) {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    }
    record[0] = static_cast<unsigned char>(t.tm_year);
    record[1] = static_cast<unsigned char>(t.tm_mon + 1);
    record[2] = static_cast<unsigned char>(t.tm_mday);
    record[3] = static_cast<unsigned char>(t.tm_hour);
    record[4] = static_cast<unsigned char>(t.tm_min);
    record[5] = static_cast<unsigned char>(t.tm_sec);
}

}  // namespace

extern "C" void* PellistoProcByOrdinal(unsigned ordinal) {
    switch (ordinal) {
        case PELLISTO_START:
            return reinterpret_cast<void*>(&start);
        case PELLISTO_DATE_TIME:
            return reinterpret_cast<void*>(&date_time);
        default:
            return nullptr;
    }
}
