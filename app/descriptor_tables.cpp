// Every table is a sequence of row groups, written below once each and joined
// per type in the order the type lists them. Row fields in order: level, kind,
// label, prompt, field, min, max (or the value a choice stores), host-only
// condition.
#include "descriptor_tables.h"

#include <algorithm>
#include <array>

namespace app {
namespace {

using Row = Descriptor;
// The row count is part of the type, so join can add the counts up at compile time and a table is
// exactly as long as its groups together.
template <size_t N>
using Rows = std::array<Descriptor, N>;

// Joins groups end to end in argument order. That order carries meaning, since a row belongs to
// the nearest earlier row of a lower level: a group of level 1 rows has to come straight after its
// submenu row or after another level 1 group of the same submenu.
template <size_t... N>
constexpr auto join(const Rows<N>&... groups) {
    Rows<(N + ...)> out{};
    // Start of the next free stretch of out. The comma fold runs left to right, so it is 0 for
    // host_items, 3 after its three rows, and 4 after packet_size.
    size_t at = 0;
    ((std::copy(groups.begin(), groups.end(), out.begin() + at), at += N), ...);
    return out;
}

constexpr Field kNone = Field::None;

// A choice of a choice list: its label is its prompt, max the value stored.
constexpr Row choice(int32_t label, int32_t value) {
    // The level is fixed at 2, so a choice can only stand under a list row of level 1. Its field
    // stays None because the list row above names the field that receives the value.
    return Row{2, kKindChoice, label, label, kNone, 0, value, nullptr};
}

// Host items: 1011 "Включить/выкл.", 1056 "Изм.позицию(тек.%i)", 1349 "Основное подкл."
constexpr auto host_items = std::to_array<Descriptor>({
    {0, kKindHostItem, 1011, 1011, kNone, 0, 0, host_only},
    {0, kKindHostItem, 1056, 1056, kNone, 0, 0, host_only},
    {0, kKindHostItem, 1349, 1349, kNone, 0, 0, host_only},
});
// Host settings: 1003 "Настройки хостов".
constexpr auto host_settings = std::to_array<Descriptor>({
    {0, kKindHostItem, 1003, 1003, kNone, 0, 0, host_only},
});

// 462 "Размер пакета".
constexpr auto packet_size = std::to_array<Descriptor>({
    {0, kKindNumber16, 462, 462, Field::PacketSize, 126, 2048, nullptr},
});

// 917 "PIN".
constexpr auto pin = std::to_array<Descriptor>({
    {0, kKindPin, 917, 917, Field::Pin, 0, 8, nullptr},
});

// Three levels in one group: the submenu row, its fields at level 1, and the choices of each list
// at level 2. A list ends at the first row no deeper than itself, so a choice moved past the next
// level 1 row would join another list. Speeds are listed by rising rate, not by code: 57600 stores
// 14 yet stands before 93750, which stores 12.
constexpr auto port_settings = std::to_array<Descriptor>({
    {0, kKindSubmenu, 584, 584, kNone, 0, 0, nullptr},           // "Настройки порта"
    {1, kKindNumber8, 585, 586, Field::Port, 0, 3, nullptr},     // "Выбор порта"
    {1, kKindChoice, 498, 498, Field::BaudCode, 0, 0, nullptr},  // "Скорость порта"
    choice(1018, 1),                                             // "50 бод"
    choice(1019, 2),                                             // "75 бод"
    choice(1020, 3),                                             // "110 бод"
    choice(1021, 4),                                             // "300 бод"
    choice(1022, 5),                                             // "600 бод"
    choice(1023, 6),                                             // "1200 бод"
    choice(1024, 7),                                             // "2400 бод"
    choice(1025, 8),                                             // "4800 бод"
    choice(1026, 9),                                             // "9600 бод"
    choice(1027, 10),                                            // "19200 бод"
    choice(1028, 11),                                            // "38400 бод"
    choice(1029, 14),                                            // "57600 бод"
    choice(1030, 12),                                            // "93750 бод"
    choice(1031, 15),                                            // "115200 бод"
    choice(1032, 13),                                            // "187500 бод"
    {1, kKindChoice, 589, 589, Field::DataBits, 0, 0, nullptr},  // "Биты данных"
    choice(1043, 0),                                             // "5"
    choice(1044, 1),                                             // "6"
    choice(1045, 2),                                             // "7"
    choice(1046, 3),                                             // "8"
    {1, kKindChoice, 1034, 1034, Field::Parity, 0, 0, nullptr},  // "Четность"
    choice(1035, 0),                                             // "Нет"
    choice(1036, 1),                                             // "Нечет"
    choice(1037, 2),                                             // "Чет"
    {1, kKindChoice, 588, 588, Field::StopBits, 0, 0, nullptr},  // "Стоп-биты"
    choice(1041, 1),                                             // "1"
    choice(1042, 3),                                             // "2"
});

// Time-outs: the submenu row, then the rows a type lists, in this order.
constexpr auto timeouts = std::to_array<Descriptor>({
    {0, kKindSubmenu, 455, 455, kNone, 0, 0, nullptr},  // "Таймауты"
});
// Being level 1, this row falls into whichever submenu precedes it in a join, so it has to stay
// between timeouts and the next level 0 group. The same holds for the five groups below.
constexpr auto command_timeout = std::to_array<Descriptor>({
    {1, kKindNumber16, 414, 413, Field::CommandTimeout, 1, 65000, nullptr},  // "Таймаут команды"
});
// Listed by types 1 to 4 and 13 to 15; the direct and incoming types go without it.
constexpr auto call_timeout = std::to_array<Descriptor>({
    {1, kKindNumber16, 416, 413, Field::CallTimeout, 1, 65000, nullptr},  // "Таймаут звонка"
});
constexpr auto server_timeout = std::to_array<Descriptor>({
    {1, kKindNumber16, 417, 413, Field::ServerTimeout, 1, 65000, nullptr},  // "Таймаут сервера"
});
// Goes together with sim_attempts: types 4, 10 and 13 list both, the other types neither.
constexpr auto sim_timeout = std::to_array<Descriptor>({
    {1, kKindNumber16, 1283, 1283, Field::SimRegTimeout, 1, 1440, nullptr},  // "Таймаут рег.SIM"
});
constexpr auto sim_attempts = std::to_array<Descriptor>({
    {1, kKindNumber16, 1284, 1284, Field::SimRegAttempts, 1, 9999, nullptr},  // "Попыт.до рег.SIM"
});
// Closes the time-outs submenu in every table, because the group joined after it starts at level
// 0.
constexpr auto reserve_host = std::to_array<Descriptor>({
    {1, kKindNumber16, 1286, 1287, Field::ReserveHostTimeout, 1, 1440,
     nullptr},  // "Таймаут рез.хоста"
});

// Single rows of level 0.
constexpr auto dial_init_1 = std::to_array<Descriptor>({
    {0, kKindText, 1052, 99, Field::InitString1, 0, 32, nullptr},  // "Инициал. дозвона1"
});
constexpr auto dial_init_2 = std::to_array<Descriptor>({
    {0, kKindText, 1053, 99, Field::InitString2, 0, 32, nullptr},  // "Инициал. дозвона2"
});
// Edits the same field as dial_init_1 under another label, as wait_init_2 does for dial_init_2. A
// table takes one pair or the other; with both, two items would overwrite the same text.
constexpr auto wait_init_1 = std::to_array<Descriptor>({
    {0, kKindText, 1054, 99, Field::InitString1, 0, 32, nullptr},  // "Инициал. ожидания1"
});
constexpr auto wait_init_2 = std::to_array<Descriptor>({
    {0, kKindText, 1055, 99, Field::InitString2, 0, 32, nullptr},  // "Инициал. ожидания2"
});
constexpr auto dial_prefix = std::to_array<Descriptor>({
    {0, kKindText, 100, 100, Field::DialPrefix, 0, 32, nullptr},  // "Префикс набора #"
});
constexpr auto dial_attempts = std::to_array<Descriptor>({
    {0, kKindNumber8, 793, 794, Field::Attempts, 1, 10, nullptr},  // "Колич.попыт.дозв."
});
// Shares Field::Attempts and the limits 1 to 10 with dial_attempts, and differs only in its
// messages, so a table lists just one of the two.
constexpr auto connect_attempts = std::to_array<Descriptor>({
    {0, kKindNumber8, 791, 792, Field::Attempts, 1, 10, nullptr},  // "Колич.попыт.соед."
});
// The limit of 31 has to equal the field's own text length; row_agrees compares the two for this
// row, login and password alike.
constexpr auto apn = std::to_array<Descriptor>({
    {0, kKindText, 916, 916, Field::Apn, 0, 31, nullptr},  // "APN"
});
constexpr auto login = std::to_array<Descriptor>({
    {0, kKindText, 918, 918, Field::Login, 0, 31, nullptr},  // "Login"
});
constexpr auto password = std::to_array<Descriptor>({
    {0, kKindText, 919, 919, Field::Password, 0, 31, nullptr},  // "Password"
});
constexpr auto delete_row = std::to_array<Descriptor>({
    {0, kKindDelete, 1004, 1004, kNone, 0, 0, nullptr},  // "Удалить"
});

// Allowed time: 1155 "Разрешенное время", titled 1159 "Разреш. время".
constexpr auto allowed_time = std::to_array<Descriptor>({
    {0, kKindSubmenu, 1155, 1159, kNone, 0, 0, nullptr},
    {1, kKindTime, 1156, 1158, Field::AllowedFrom, 0, 2359, nullptr},  // "Начало"
    {1, kKindTime, 1157, 1158, Field::AllowedTo, 0, 2359, nullptr},    // "Окончание"
});

// Level -1 is below every real row, so it stops a walk at any depth: the top menu, an open submenu
// or a choice list. Readers get a bare pointer without a length, so a table joined without it
// would be read past its end.
constexpr auto table_end = std::to_array<Descriptor>({
    {-1, 0, 0, 0, kNone, 0, 0, nullptr},
});

// The tables by type.

constexpr auto internal_modem =  // 1
    join(host_items, packet_size, host_settings, timeouts, call_timeout, server_timeout,
         reserve_host, dial_init_1, dial_init_2, dial_prefix, dial_attempts, allowed_time,
         delete_row, table_end);

// Type 1 with the port settings added and the command time-out put first among the time-outs.
constexpr auto external_modem =  // 2
    join(host_items, packet_size, host_settings, port_settings, timeouts, command_timeout,
         call_timeout, server_timeout, reserve_host, dial_init_1, dial_init_2, dial_prefix,
         dial_attempts, allowed_time, delete_row, table_end);

// Compared with type 1, the PIN is added and the initialisation strings and dial prefix are left
// out.
constexpr auto internal_gsm =  // 3
    join(host_items, packet_size, pin, host_settings, timeouts, call_timeout, server_timeout,
         reserve_host, dial_attempts, allowed_time, delete_row, table_end);

// Type 3 with the port settings, the command time-out, both SIM rows and the dialling
// initialisation strings added.
constexpr auto external_gsm =  // 4
    join(host_items, packet_size, pin, host_settings, port_settings, timeouts, command_timeout,
         call_timeout, server_timeout, sim_timeout, sim_attempts, reserve_host, dial_init_1,
         dial_init_2, dial_attempts, allowed_time, delete_row, table_end);

// Uses the port but has neither command nor call time-out, and counts connection attempts instead
// of dialling attempts.
constexpr auto direct_com =  // 5
    join(host_items, packet_size, host_settings, port_settings, timeouts, server_timeout,
         reserve_host, connect_attempts, allowed_time, delete_row, table_end);

// The incoming types 7 to 10 share this core: no call time-out, no attempts and no allowed time.
constexpr auto incoming_internal_modem =  // 7
    join(host_items, packet_size, host_settings, timeouts, server_timeout, reserve_host, delete_row,
         table_end);

// Type 7 plus the port settings, the command time-out and the waiting variants of the
// initialisation strings.
constexpr auto incoming_external_modem =  // 8
    join(host_items, packet_size, host_settings, port_settings, timeouts, command_timeout,
         server_timeout, reserve_host, wait_init_1, wait_init_2, delete_row, table_end);

constexpr auto incoming_internal_gsm =  // 9
    join(host_items, packet_size, pin, host_settings, timeouts, server_timeout, reserve_host,
         delete_row, table_end);

// Type 8 plus the PIN and the two SIM rows.
constexpr auto incoming_external_gsm =  // 10
    join(host_items, packet_size, pin, host_settings, port_settings, timeouts, command_timeout,
         server_timeout, sim_timeout, sim_attempts, reserve_host, wait_init_1, wait_init_2,
         delete_row, table_end);

// Here the PIN follows the time-outs, next to the APN, login and password. It is a level 0 row, so
// it may stand there only because the time-outs submenu is already complete.
constexpr auto external_gprs =  // 13
    join(host_items, packet_size, host_settings, port_settings, timeouts, command_timeout,
         call_timeout, server_timeout, sim_timeout, sim_attempts, reserve_host, pin, apn, login,
         password, connect_attempts, allowed_time, delete_row, table_end);

// Type 13 without the port settings, the command time-out and the SIM rows.
constexpr auto internal_gprs =  // 14
    join(host_items, packet_size, host_settings, timeouts, call_timeout, server_timeout,
         reserve_host, pin, apn, login, password, connect_attempts, allowed_time, delete_row,
         table_end);

// Type 14 without the PIN, APN, login and password.
constexpr auto ethernet =  // 15
    join(host_items, packet_size, host_settings, timeouts, call_timeout, server_timeout,
         reserve_host, connect_attempts, allowed_time, delete_row, table_end);

// Every row that edits a field agrees with the field's row in the class's
// table (connection_fields.h): the entry's width is the field's, a number's
// limits are the values the field takes, a text's longest length is the
// field's, a time's limits are the field's first and last minute of the day,
// and a choice list offers each value the field takes once.
constexpr int64_t seconds_of_hhmm(int32_t hhmm) {
    // The last two digits are minutes and the rest hours: 2359 gives 23 * 3600 + 59 * 60 = 86340.
    // Minutes above 59 are not rejected here; they only show up as a limit that differs from the
    // field's.
    return int64_t{hhmm} / 100 * 3600 + int64_t{hhmm} % 100 * 60;
}

// Shows that the choices and the field's values are the same set without listing the values: each
// choice is allowed, no two are equal, and there are as many choices as values. The walk needs a
// row after the list whose level is not deeper, which table_end provides at the latest.
constexpr bool choices_agree(const Descriptor* list, const Values& values) {
    int64_t n = 0;
    for (const Descriptor* c = list + 1; c->level > list->level; ++c) {
        // A choice must be a direct child of the list. Under a level 1 list a level 3 row fails,
        // even if its value is allowed.
        if (c->level != list->level + 1 || !values.allows(c->max)) return false;
        // Compares with the earlier choices only, which is enough to meet each pair once.
        for (const Descriptor* other = list + 1; other != c; ++other)
            if (other->max == c->max) return false;
        ++n;
    }
    // Catches a value left without a choice. The speed list has 15 distinct codes, so its field
    // must take exactly 15 values.
    return n == values.count();
}

// Compares one menu row with the field's row for the given class. Rows without a field pass at
// once: submenus, deletion, host items and single choices, the last being checked through their
// list row.
constexpr bool row_agrees(const Descriptor& d, ConnClass cls) {
    if (d.field == Field::None) return true;
    const FieldRow row = connection_field_info(cls, d.field);
    // The class has no such field, so the row would edit something its connections do not hold.
    if (row.field == Field::None) return false;
    const Values& v = row.values;
    switch (d.kind) {
        case kKindNumber8:
        case kKindNumber16:
        case kKindNumber32: {
            // The kind fixes the width of the entry. A port number row of kind kKindNumber8 needs
            // a Byte field; if the field were widened alone, the comparison below would fail.
            const WireKind wire = d.kind == kKindNumber8    ? WireKind::Byte
                                  : d.kind == kKindNumber16 ? WireKind::Short
                                                            : WireKind::Long;
            // A number entry offers each whole number from min to max, so the field must take them
            // all: step 1, no mask and equal limits, such as 1 to 10 for the attempts.
            return row.wire == wire && v.form == Form::Number && v.step == 1 && v.mask == 0 &&
                   d.min == v.min && d.max == v.max;
        }
        case kKindText:
        case kKindPin:
            // The digits flag has to be set for a PIN and clear for ordinary text, so neither kind
            // can be used for the other's field.
            return row.wire == WireKind::Text && row.digits == (d.kind == kKindPin) &&
                   d.max == static_cast<int32_t>(row.length);
        case kKindTime:
            // The row's limits are written as HHMM but the field counts seconds, so both are
            // converted before comparing: 0 stays 0 and 2359 becomes 86340.
            return row.wire == WireKind::Long && v.form == Form::MinuteOfDay &&
                   seconds_of_hhmm(d.min) == v.min && seconds_of_hhmm(d.max) == v.max;
        case kKindChoice:
            return row.wire == WireKind::Word && choices_agree(&d, v);
        case kKindSim:
            return row.wire == WireKind::Byte;
        default:
            // A field named on a row whose kind edits no field, such as a submenu, is an error in
            // the table.
            return false;
    }
}

template <size_t N>
constexpr bool table_agrees(const Rows<N>& rows, ConnClass cls) {
    // Skips the closing row, the only one below level 0.
    for (const Descriptor& d : rows)
        if (d.level >= 0 && !row_agrees(d, cls)) return false;
    return true;
}

// Evaluated while compiling: a table and its field rules that drift apart stop the build. A new
// table needs its own line here, with the class its connections belong to.
static_assert(table_agrees(internal_modem, ConnClass::Dialup));
static_assert(table_agrees(external_modem, ConnClass::Dialup));
static_assert(table_agrees(internal_gsm, ConnClass::Dialup));
static_assert(table_agrees(external_gsm, ConnClass::Dialup));
static_assert(table_agrees(direct_com, ConnClass::Dialup));
static_assert(table_agrees(incoming_internal_modem, ConnClass::Dialup));
static_assert(table_agrees(incoming_external_modem, ConnClass::Dialup));
static_assert(table_agrees(incoming_internal_gsm, ConnClass::Dialup));
static_assert(table_agrees(incoming_external_gsm, ConnClass::Dialup));
// From here on the fields are looked up in the IP class, where the APN and login rows must be
// found.
static_assert(table_agrees(external_gprs, ConnClass::IP));
static_assert(table_agrees(internal_gprs, ConnClass::IP));
static_assert(table_agrees(ethernet, ConnClass::IP));

}  // namespace

// Picks the table by type number and hands out its first row. The arrays are constants that live
// as long as the program, so the pointer may be kept. A caller has to test for null before reading
// a row, and a new type needs a case here besides its table.
const Descriptor* descriptor_table_of(int32_t type) {
    switch (type) {
        case 1:
            return internal_modem.data();
        case 2:
            return external_modem.data();
        case 3:
            return internal_gsm.data();
        case 4:
            return external_gsm.data();
        case 5:
            return direct_com.data();
        case 7:
            return incoming_internal_modem.data();
        case 8:
            return incoming_external_modem.data();
        case 9:
            return incoming_internal_gsm.data();
        case 10:
            return incoming_external_gsm.data();
        case 13:
            return external_gprs.data();
        case 14:
            return internal_gprs.data();
        case 15:
            return ethernet.data();
        default:
            return nullptr;
    }
}

}  // namespace app
