#include "date_time.h"

#include <cstring>

#include "host_services.h"

namespace app {

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return kDays[month - 1];
}

void dt_from_host(const unsigned char host[kHostDateTimeSize], DateTime& out) {
    out.year = static_cast<int16_t>(host[0] + 1900);
    out.month = host[1];
    out.day = host[2];
    out.hour = host[3];
    out.minute = host[4];
    out.second = host[5];
}

void dt_next_day(DateTime& dt) {
    int last = days_in_month(dt.year, dt.month);
    if (last == 0) return;
    // A day at or past the month's end (only a damaged record holds one)
    // moves to the first of the next month, so that the result is a real date.
    if (dt.day < last) {
        ++dt.day;
        return;
    }
    dt.day = 1;
    if (dt.month < 12) {
        ++dt.month;
    } else {
        dt.month = 1;
        ++dt.year;
    }
}

void dt_add(DateTime& dt, const TimeOfDay& duration) {
    int second = dt.second + duration.second;
    int minute = dt.minute + duration.minute + second / 60;
    int hour = dt.hour + duration.hour + minute / 60;
    dt.second = static_cast<int16_t>(second % 60);
    dt.minute = static_cast<int16_t>(minute % 60);
    for (; hour >= 24; hour -= 24) dt_next_day(dt);
    dt.hour = static_cast<int16_t>(hour);
}

bool host_now(unsigned char host[kHostDateTimeSize]) {
    std::memset(host, 0, kHostDateTimeSize);
    return host_date_time(host);
}

}  // namespace app
