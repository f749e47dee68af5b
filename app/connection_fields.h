// The fields of the connection classes, one row each. These tables are the
// one place a connection field is written out: the members, their
// construction defaults, the records the classes write to the settings file
// and read back, the Field names the editors' descriptors use, and the
// settings tool's JSON names, forms and checks are all made from them.
//
// Columns:
//   member   the member's name, also its name in the settings tool's JSON
//   wire     Byte, Short, Long (a value of 8, 16 or 32 bits), Word (a 32-bit
//            member stored as 16 bits, read back zero-extended), Text<N> (a
//            string of at most N bytes), Digits<N> (a text of digits)
//   since    the first settings version whose record holds the field
//   default  an expression of the constructor's arguments `name` and `type`
//   values   what the terminal's entries can leave in the field, and how the
//            settings tool writes it in JSON: Range(min, max), OneOf(a, b),
//            BaudCodes() (line speed codes, as bits per second), DataBitCodes()
//            (codes 0 ... 3, as 5 ... 8 data bits), MinuteOfDay() (seconds
//            after midnight in whole minutes, as "HH:MM"), Any() (a text)
//
// A class's table lists its record in stream order with three kinds of row:
//   C(member, since)                         a field every class has
//   F(member, wire, since, default, values)  a field of the class's own
//   D(member, default)                       the class's default of a common field
#pragma once

#include <cstddef>
#include <cstdint>

#include "operator_defaults.h"

namespace app {

// Fields every connection has: X(member, wire, default, values). The order is
// the order of the members.
#define KORVANT_COMMON_FIELDS(X)                     \
    X(AuxCount, Byte, 2, Range(0, 255))              \
    X(Attempts, Byte, 2, Range(1, 10))               \
    X(SimRegAttempts, Short, 6, Range(1, 9999))      \
    X(SimRegTimeout, Short, 10, Range(1, 1440))      \
    X(Interface, Word, 2, Range(0, 65535))           \
    X(BaudCode, Word, 9, BaudCodes())                \
    X(Parity, Word, 0, Range(0, 2))                  \
    X(StopBits, Word, 1, OneOf(1, 3))                \
    X(DataBits, Word, 3, DataBitCodes())             \
    X(Port, Byte, 1, Range(0, 3))                    \
    X(PacketSize, Short, 126, Range(126, 2048))      \
    X(CallTimeout, Short, 30, Range(1, 65000))       \
    X(CommandTimeout, Short, 5, Range(1, 65000))     \
    X(ServerTimeout, Short, 60, Range(1, 65000))     \
    X(ReserveHostTimeout, Short, 60, Range(1, 1440)) \
    X(AllowedFrom, Long, 0, MinuteOfDay())           \
    X(AllowedTo, Long, 86340, MinuteOfDay())         \
    X(ConnType, Word, type, Range(0, 65535))         \
    X(Name, Text<21>, name, Any())                   \
    X(SimChoice, Byte, 0, Range(0, 2))

// TDialup_Connection: every modem, GSM and COM type (0 ... 11).
#define KORVANT_DIALUP_FIELDS(C, F, D)                                 \
    D(Port, (type == 1 || type == 7) ? 0 : 1)                          \
    D(PacketSize, 126)                                                 \
    D(ServerTimeout, 60)                                               \
    C(ConnType, 1)                                                     \
    C(Name, 1)                                                         \
    C(Port, 1)                                                         \
    F(DialPrefix, Text<32>, 1, gsm_type(type) ? "ATD" : "ATDP", Any()) \
    F(InitString1, Text<32>, 1, "ATZ", Any())                          \
    F(InitString2, Text<32>, 1, type == 5 ? "" : "ATS0=0", Any())      \
    C(AuxCount, 1)                                                     \
    C(Attempts, 1)                                                     \
    C(CommandTimeout, 1)                                               \
    C(ServerTimeout, 1)                                                \
    C(CallTimeout, 1)                                                  \
    C(PacketSize, 1)                                                   \
    C(BaudCode, 1)                                                     \
    C(DataBits, 1)                                                     \
    C(Interface, 1)                                                    \
    C(Parity, 1)                                                       \
    C(StopBits, 1)                                                     \
    F(Pin, Digits<8>, 1, "", Any())                                    \
    C(AllowedFrom, 1)                                                  \
    C(AllowedTo, 1)                                                    \
    C(SimRegTimeout, 2)                                                \
    C(SimRegAttempts, 2)                                               \
    C(ReserveHostTimeout, 2)                                           \
    C(SimChoice, 7)

// TIP_Connection: GPRS and Ethernet (13 ... 15).
#define KORVANT_IP_FIELDS(C, F, D)                    \
    D(Port, 1)                                        \
    D(PacketSize, 1024)                               \
    D(ServerTimeout, 30)                              \
    C(ConnType, 1)                                    \
    C(Name, 1)                                        \
    C(Port, 1)                                        \
    C(AuxCount, 1)                                    \
    C(Attempts, 1)                                    \
    C(BaudCode, 1)                                    \
    C(DataBits, 1)                                    \
    C(Interface, 1)                                   \
    C(Parity, 1)                                      \
    C(StopBits, 1)                                    \
    C(PacketSize, 1)                                  \
    F(Apn, Text<31>, 1, operator_apn, Any())          \
    F(Pin, Digits<8>, 1, "", Any())                   \
    F(Login, Text<31>, 1, operator_account, Any())    \
    F(Password, Text<31>, 1, operator_account, Any()) \
    C(CallTimeout, 1)                                 \
    C(CommandTimeout, 1)                              \
    C(ServerTimeout, 1)                               \
    C(AllowedFrom, 1)                                 \
    C(AllowedTo, 1)                                   \
    C(SimRegTimeout, 2)                               \
    C(SimRegAttempts, 2)                              \
    C(ReserveHostTimeout, 2)                          \
    C(SimChoice, 7)

// TPPP_Connection (17 and above): the same record in every version; the
// common fields it lacks keep their construction values.
#define KORVANT_PPP_FIELDS(C, F, D)                   \
    D(Port, 1)                                        \
    D(PacketSize, 2048)                               \
    D(ServerTimeout, 30)                              \
    C(ConnType, 1)                                    \
    C(Name, 1)                                        \
    C(Port, 1)                                        \
    C(BaudCode, 1)                                    \
    C(DataBits, 1)                                    \
    C(Interface, 1)                                   \
    C(Parity, 1)                                      \
    C(StopBits, 1)                                    \
    C(PacketSize, 1)                                  \
    F(User, Text<30>, 1, operator_account, Any())     \
    F(Password, Text<30>, 1, operator_account, Any()) \
    C(CallTimeout, 1)                                 \
    C(CommandTimeout, 1)                              \
    C(ServerTimeout, 1)                               \
    F(DialPrefix, Text<31>, 1, "ATDP", Any())         \
    F(InitString1, Text<31>, 1, "ATZ", Any())         \
    F(InitString2, Text<31>, 1, "", Any())            \
    C(AuxCount, 1)                                    \
    C(Attempts, 1)

// The names of the classes' own fields, each once (several classes share a
// name): with the common fields they make the Field enum.
#define KORVANT_OWN_FIELD_NAMES(X) \
    X(DialPrefix) X(InitString1) X(InitString2) X(Pin) X(Apn) X(Login) X(Password) X(User)

// The field a descriptor row edits: a field of a connection, or of the host
// position a position editor works on.
enum class Field : int32_t {
    None = 0,
#define KORVANT_FIELD_ENUM_COMMON(member, ...) member,
#define KORVANT_FIELD_ENUM_OWN(member) member,
    KORVANT_COMMON_FIELDS(KORVANT_FIELD_ENUM_COMMON) KORVANT_OWN_FIELD_NAMES(KORVANT_FIELD_ENUM_OWN)
#undef KORVANT_FIELD_ENUM_COMMON
#undef KORVANT_FIELD_ENUM_OWN
    // Fields of a host position.
    HostId,
    Phone,
    Address,
    IpPort,
};

// How a field goes to the stream.
enum class WireKind : uint8_t { Byte, Short, Long, Word, Text };

struct Byte {
    using type = uint8_t;
    static constexpr WireKind kind = WireKind::Byte;
    static constexpr unsigned length = 0;
    static constexpr bool digits = false;
};
struct Short {
    using type = uint16_t;
    static constexpr WireKind kind = WireKind::Short;
    static constexpr unsigned length = 0;
    static constexpr bool digits = false;
};
struct Long {
    using type = uint32_t;
    static constexpr WireKind kind = WireKind::Long;
    static constexpr unsigned length = 0;
    static constexpr bool digits = false;
};
struct Word {
    using type = int32_t;
    static constexpr WireKind kind = WireKind::Word;
    static constexpr unsigned length = 0;
    static constexpr bool digits = false;
};
// A text of at most N bytes, held with its terminating zero.
template <unsigned N>
struct Text {
    using type = char[N + 1];
    static constexpr WireKind kind = WireKind::Text;
    static constexpr unsigned length = N;
    static constexpr bool digits = false;
};
template <unsigned N>
struct Digits : Text<N> {
    static constexpr bool digits = true;
};

// How the settings tool spells a number in JSON.
enum class Form : uint8_t { Number, Baud, BitCount, MinuteOfDay, Text };

// The values the terminal's entries can leave in a field.
struct Values {
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;   // only min, min + step, ... are taken
    uint64_t mask = 0;  // when not 0: only the values whose bit is set
    Form form = Form::Number;

    constexpr bool allows(int64_t v) const {
        if (form == Form::Text) return true;
        if (v < min || v > max || (v - min) % step != 0) return false;
        return mask == 0 || (v < 64 && ((mask >> v) & 1) != 0);
    }
    // How many values are allowed (for the choice lists' check).
    constexpr int64_t count() const {
        int64_t n = 0;
        for (int64_t v = min; v <= max; v += step) n += allows(v) ? 1 : 0;
        return n;
    }
};

constexpr Values Range(int64_t min, int64_t max) {
    return Values{min, max, 1, 0, Form::Number};
}
constexpr Values OneOf(int64_t a, int64_t b) {
    return Values{a < b ? a : b, a < b ? b : a, 1, (uint64_t{1} << a) | (uint64_t{1} << b),
                  Form::Number};
}
constexpr Values BaudCodes() {
    return Values{1, 15, 1, 0, Form::Baud};
}
constexpr Values DataBitCodes() {
    return Values{0, 3, 1, 0, Form::BitCount};
}
constexpr Values MinuteOfDay() {
    return Values{0, 23 * 3600 + 59 * 60, 60, 0, Form::MinuteOfDay};
}
constexpr Values Any() {
    return Values{0, 0, 1, 0, Form::Text};
}

// Types 3, 4, 9 and 10: GSM modems, which dial with "ATD".
constexpr bool gsm_type(int32_t type) {
    return type == 3 || type == 4 || type == 9 || type == 10;
}

// Baud rate of a line speed code (1 ... 15); 0 for other codes. The codes are
// not in order of speed.
constexpr uint32_t baud_of_code(int32_t code) {
    constexpr uint32_t kBaud[16] = {0,    50,   75,    110,   300,   600,    1200,  2400,
                                    4800, 9600, 19200, 38400, 93750, 187500, 57600, 115200};
    return code >= 1 && code <= 15 ? kBaud[code] : 0;
}

}  // namespace app
