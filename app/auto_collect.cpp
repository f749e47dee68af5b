/*
 * Runs the operator's menus and numeric entries for the globals of collect_values.h. Both menu
 * screens build the shared menu_text, show it with os::Menu_Rus and pass the answer to
 * menu_dispatch, which leads to the entries. An entry prints the current value into a Buffer, asks
 * until the digits pass its checks or the operator gives up, then stores the value and saves the
 * settings. The interval, the series duration and the suspension timeout limit one another, so a
 * new range for one has to be weighed against the checks of the other two.
 */
#include "auto_collect.h"

#include <cstdio>
#include <cstring>

#include "catalogue.h"
#include "collect_values.h"
#include "menu_builder.h"
#include "next_call.h"
#include "os.h"
#include "settings.h"
#include "value_entry.h"

namespace app {
namespace {

// Menu items and titles.
constexpr uint16_t kAutoCollect = 456;    // "АвтоИнкассация"
constexpr uint16_t kModeChoice = 1337;    // "Выбор режима АИ"
constexpr uint16_t kWindowStart = 457;    // "Начало"
constexpr uint16_t kWindowEnd = 458;      // "Завершение"
constexpr uint16_t kInterval = 978;       // "Инт. м/д сессиями"
constexpr uint16_t kCalls = 980;          // "Дозвонов в сессии"
constexpr uint16_t kDuration = 1341;      // "Длительность серии"
constexpr uint16_t kSuspend = 1355;       // "Тайм-т приост. АИ"
constexpr uint16_t kLimitByCalls = 1338;  // "Огр. по кол-ву дозв."
constexpr uint16_t kLimitByTime = 1339;   // "Огр. по длит-ти"
constexpr uint16_t kSeveralCalls = 1340;  // "Неск. дозвонов"
constexpr uint16_t kDelayTitle = 149;     // "Интервал А/Задерж."

// Prompts of the entries.
constexpr uint16_t kTimePrompt = 93;        // "Введите-> ЧЧММСС" / "время  -> "
constexpr uint16_t kIntervalPrompt = 979;   // "Введите -> MMMM" / "интервал "
constexpr uint16_t kCallsPrompt = 794;      // "Введите колич." / "дозвонов"
constexpr uint16_t kDurationPrompt = 1342;  // "Введите продолж." / "серии"
constexpr uint16_t kSuspendPrompt = 1356;   // "Введите продолж." / "таймаута"
constexpr uint16_t kDelayPrompt = 90;       // "Введите секунды" / "(1...60)"

constexpr uint16_t kBadValue = 1345;           // "Некорректное" / "значение!"
constexpr unsigned short kRefusalTicks = 300;  // 3 s, cut short by a key

constexpr int kMostIntervalMin = 1440;
constexpr int kLeastIntervalMin = 2;
// Bounds typed values only; auto_mode_screen sets a series of 1 itself.
constexpr int kLeastDurationMin = 2;
// The largest value the uint8_t series_duration_min can hold.
constexpr int kMostDurationMin = 255;

// Room for any digits an entry takes and any value printed into it.
constexpr unsigned kBufferSize = 16;

// The same digits are the text offered to the operator and the text handed back, so a rejected
// entry comes up again unless the caller prints another value first.
struct Buffer {
    char digits[kBufferSize] = {};

    void print_unsigned(long long value) {
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    }
    void print_signed(long long value) {
        std::snprintf(digits, sizeof digits, "%i", static_cast<int>(value));
    }
    // The digits as a number; no digits read as 0.
    long long value() const {
        // Reading stops at the first byte that is not a digit. The buffer holds at most 15 digits,
        // so the sum cannot overflow a long long.
        long long v = 0;
        for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
        return v;
    }
    bool ask(uint16_t prompt, uint8_t max_digits) {
        return ask_number(prompt, digits, max_digits, os::dummy_loop) == 0;
    }
};

// "Некорректное" / "значение!" for three seconds.
void refuse(bool clear_first) {
    if (clear_first) os::ClearScreen();
    msg_show(kBadValue);
    os::_Wait(kRefusalTicks);
}

// The low byte of a menu result is the item number counted from 1, while the initial position
// given to Menu_Rus counts from 0, hence the "- 1" in the callers: item 3 reopens at position 2.
int item_of(int result) {
    return result & 0xFF;
}

void build_auto_collect_menu() {
    menu_begin();
    menu_title(kAutoCollect);
    menu_add_toggle(&auto_collect_on, kAutoCollect);
    // Switching the collection on or off changes the length of the menu, so the caller has to
    // build it again after each action.
    if (auto_collect_on) {
        menu_add(always, auto_mode_screen, 1, kModeChoice);
        menu_add_arg(always, window_time_entry, 1, kWindowStart, 0);
        menu_add_arg(always, window_time_entry, 1, kWindowEnd, 1);
        menu_add(always, interval_entry, 1, kInterval);
        // Both variants take the same place in the menu, so the item numbers after it do not
        // depend on the limit in force.
        if (limit_by_calls == 1)
            menu_add(always, calls_entry, 1, kCalls);
        else
            menu_add(always, duration_entry, 1, kDuration);
        menu_add(always, suspend_entry, 1, kSuspend);
    }
    menu_add_exit();
}

void build_mode_menu() {
    menu_begin();
    menu_title(kAutoCollect);
    menu_add_toggle(&limit_by_calls, kLimitByCalls);
    menu_add_toggle(&limit_by_duration, kLimitByTime);
    menu_add_toggle(&several_calls, kSeveralCalls);
    menu_add_exit();
}

}  // namespace

int32_t auto_collect_screen(intptr_t) {
    int initial = 0;
    for (;;) {
        // Rebuilt on each pass because the action may have changed a toggle or the limit, and
        // auto_mode_screen overwrites the same menu_text.
        build_auto_collect_menu();
        int result = os::Menu_Rus(menu_text, initial);
        if (menu_is_exit(result)) return 0;
        menu_dispatch(result);
        // The on/off toggle has no entry function that would save it, so the save is done here
        // after any action.
        settings_save();
        initial = item_of(result) - 1;
    }
}

int32_t auto_mode_screen(intptr_t) {
    build_mode_menu();
    int result = os::Menu_Rus(menu_text, 0);
    while (!menu_is_exit(result)) {
        const int item = item_of(result);
        menu_dispatch(result);
        // Items 1 and 2 are the two limit toggles in the order build_mode_menu adds them;
        // reordering that menu means changing these numbers.
        if (item == 1 || item == 2) {
            // Exactly one limit is in force, and a new limit starts with a
            // series of one minute.
            if (item == 1)
                limit_by_duration = limit_by_calls == 0 ? 1 : 0;
            else
                limit_by_calls = limit_by_duration == 0 ? 1 : 0;
            // One minute lies below the smallest interval of 2, so the new series fits whatever
            // interval is set.
            series_duration_min = 1;
            // Reached from either toggle: switching the limit by duration off turns the limit by
            // calls on as well.
            if (limit_by_calls == 1) next_call_update();
        }
        settings_save();
        build_mode_menu();
        result = os::Menu_Rus(menu_text, item - 1);
    }
    return 0;
}

int32_t window_time_entry(intptr_t which) {
    // A reference, so the assignment below writes straight into the chosen global.
    WindowTime& time = which == 1 ? window_end : window_start;
    Buffer buffer;
    std::snprintf(buffer.digits, sizeof buffer.digits, "%02d%02d%02d", time.hour, time.minute,
                  time.second);
    for (;;) {
        if (!buffer.ask(kTimePrompt, 6)) return 0;
        // Fewer than six digits end the entry with the time unchanged; past this test d[0] to d[5]
        // are all present.
        if (std::strlen(buffer.digits) != 6) return 0;
        const char* d = buffer.digits;
        const int second = (d[4] - '0') * 10 + (d[5] - '0');
        const int minute = (d[2] - '0') * 10 + (d[3] - '0');
        const int hour = (d[0] - '0') * 10 + (d[1] - '0');
        // An impossible time is asked again with its digits still in the buffer. "093015" gives 9,
        // 30 and 15 and passes; "240000" fails on the hour.
        if (second >= 60 || minute >= 60 || hour >= 24) continue;
        time = WindowTime{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                          static_cast<uint8_t>(second)};
        settings_save();
        return 0;
    }
}

int32_t interval_entry(intptr_t) {
    Buffer buffer;
    buffer.print_unsigned(session_interval_min);
    for (;;) {
        if (!buffer.ask(kIntervalPrompt, 4)) return -1;
        const long long v = buffer.value();
        // Only the limit by duration ties the interval to the series. With a series of 10 minutes,
        // 10 is refused and 11 is offered.
        if (v <= series_duration_min && limit_by_calls == 0) {
            refuse(true);
            buffer.print_signed(series_duration_min + 1);
        } else if (v > kMostIntervalMin) {
            buffer.print_signed(kMostIntervalMin);
        } else if (v < kLeastIntervalMin) {
            // asked again as entered
        } else {
            session_interval_min = static_cast<int32_t>(v);
            settings_save();
            return 0;
        }
    }
}

int32_t calls_entry(intptr_t) {
    Buffer buffer;
    buffer.print_unsigned(calls_per_session);
    for (;;) {
        if (!buffer.ask(kCallsPrompt, 2)) return -1;
        const long long v = buffer.value();
        // Two digits cannot exceed 99, so only zero or an empty entry fails and brings the stored
        // count back.
        if (v >= 1 && v <= 99) {
            calls_per_session = static_cast<uint8_t>(v);
            settings_save();
            return 0;
        }
        buffer.print_unsigned(calls_per_session);
    }
}

int32_t duration_entry(intptr_t) {
    Buffer buffer;
    buffer.print_unsigned(series_duration_min);
    for (;;) {
        if (!buffer.ask(kDurationPrompt, 3)) return -1;
        const long long v = buffer.value();
        // The series must stay strictly below the interval: with an interval of 10, the longest
        // accepted series is 9.
        if (v >= session_interval_min) {
            refuse(true);
            buffer.print_signed(kLeastDurationMin);
        } else if (v < kLeastDurationMin) {
            buffer.print_signed(kLeastDurationMin);
        } else if (v > kMostDurationMin) {
            // asked again as entered
        } else {
            // The checks above leave 2 to 255, so the cast loses nothing.
            series_duration_min = static_cast<uint8_t>(v);
            settings_save();
            return 0;
        }
    }
}

int32_t suspend_entry(intptr_t) {
    Buffer buffer;
    buffer.print_unsigned(suspend_timeout_min);
    for (;;) {
        if (!buffer.ask(kSuspendPrompt, 3)) return -1;
        long long limit = session_interval_min;
        // With an interval of 30 and a series of 10 the timeout may reach 20; under the limit by
        // calls it may reach 30. The other entries keep the series below the interval, so at least
        // 1 remains.
        if (limit_by_calls == 0) limit -= series_duration_min;
        const long long v = buffer.value();
        if (v > limit) {
            refuse(true);
            buffer.print_signed(limit);
        } else if (v < 1) {
            refuse(false);
            buffer.print_signed(1);
        } else {
            suspend_timeout_min = static_cast<int32_t>(v);
            settings_save();
            return 0;
        }
    }
}

int32_t delay_entry(intptr_t) {
    show_title(kDelayTitle);
    Buffer buffer;
    buffer.print_unsigned(collect_delay_s);
    for (;;) {
        if (!buffer.ask(kDelayPrompt, 2)) return 0;
        const uint16_t v = static_cast<uint16_t>(buffer.value());
        if (v >= 1 && v <= 60) {
            collect_delay_s = v;
            settings_save();
            return 0;
        }
        // A rejected delay is not kept for correction: after 75 the title is drawn again and the
        // stored delay is offered.
        show_title(kDelayTitle);
        buffer.print_unsigned(collect_delay_s);
    }
}

}  // namespace app
