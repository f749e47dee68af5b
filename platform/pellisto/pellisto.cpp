// The host services. The date and time come from the local clock; the
// environment variable PELLISTO_CLOCK ("YYYY-MM-DD HH:MM:SS") fixes them.
#include "pellisto.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void start() {}

// year - 1900, month 1 ... 12, day, hour, minute, second.
void date_time(unsigned char record[6]) {
    if (!record) return;
    std::tm t{};
    const char* fixed = std::getenv("PELLISTO_CLOCK");
    int y, mo, d, h, mi, s;
    if (fixed && std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
    } else {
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
