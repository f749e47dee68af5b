// A date and time as "YYYY-MM-DD HH:MM:SS", for readable expectations.
#pragma once

#include <cstdio>
#include <string>

#include "app/date_time.h"

inline std::string date_text(const app::DateTime& d) {
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return out;
}
