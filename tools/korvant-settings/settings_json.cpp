/*
 * Turns the terminal's settings file into JSON and back, and also lists differences between two
 * such JSON values and gives their schema. Both directions meet in global state: the file reader
 * or build_settings fills the header variables, connection_list and the two host tables, and
 * settings_json or settings_write then reads them out. One conversion therefore has to end, with
 * connections_clear, before the next begins. Input that cannot be stored throws Refused with a
 * sentence naming the field. dump_bytes also runs its own JSON through build_json, to tell whether
 * that JSON would give the file back.
 */
#include "settings_json.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>

#include "catalogue.h"
#include "collect_values.h"
#include "connections.h"
#include "host_tables.h"
#include "operator_defaults.h"
#include "settings_format.h"

namespace settings_tool {

using namespace app;
using ConnEditors::TConnectionTemplate;
using ConnEditors::TStream;

namespace {

// Throws instead of returning, which lets integer_of and parse_json end on a call to it without a
// return value.
[[noreturn]] void refuse(const std::string& what) {
    throw Refused{what};
}

// ---- texts ----

// A converter per direction, opened once: opening one costs more than a
// whole settings file's conversions.
iconv_t converter(const char* from, const char* to) {
    // Kept for the life of the process, in static storage that is never torn
    // down, so that the leak check sees them held.
    struct Open {
        // The pointers are kept, not copies of the names, so callers must pass strings that live
        // as long as the process, as the literals here do.
        const char* from;
        const char* to;
        iconv_t cd;
    };
    // Nothing locks this table or the conversion state behind each descriptor, so conversions have
    // to stay on one thread.
    static Open open[8];
    static size_t count = 0;
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(open[i].from, from) == 0 && std::strcmp(open[i].to, to) == 0)
            return open[i].cd;
    // The tool converts in three directions; there is room for more.
    if (count == std::size(open)) return reinterpret_cast<iconv_t>(-1);
    // iconv_open takes the target encoding first, the reverse of this function's own order.
    const iconv_t cd = iconv_open(to, from);
    // A failed open is not stored, so the next call for the same pair tries again.
    if (cd != reinterpret_cast<iconv_t>(-1)) open[count++] = Open{from, to, cd};
    return cd;
}

// Sets ok to false when no converter opens or when the input holds a sequence that is malformed,
// cut short or without a counterpart in the target. The text returned is then empty or only the
// part converted so far, so callers must look at ok first.
std::string convert(const std::string& text, const char* from, const char* to, bool& ok) {
    iconv_t cd = converter(from, to);
    ok = cd != reinterpret_cast<iconv_t>(-1);
    if (!ok) return {};
    // The descriptor is shared between calls, and an earlier conversion may have stopped halfway;
    // its leftover state would otherwise run into this text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
    // iconv wants its input through a pointer to non-const char, hence the copy.
    std::string in = text;
    // One input byte gives at most one character and UTF-8 needs at most four bytes for one, so
    // the output cannot run out of room: a text of 3 bytes gets 20.
    std::string out(in.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    // iconv returns a count on success, so only -1 is a failure. The second call, without input,
    // writes out whatever the converter still holds back.
    ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
         iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    // ol now counts the unused bytes, so the size less ol is what was written.
    out.resize(out.size() - ol);
    return out;
}

// DOS-866 maps every byte to a character, so this never fails.
std::string utf8_of(const char* dos866) {
    // The input is read up to its first zero byte; whatever a field holds after that zero does not
    // reach the JSON.
    bool ok = false;
    std::string out = convert(dos866, "CP866", "UTF-8", ok);
    // ok is false when no converter could be opened; the raw bytes are then returned rather than
    // an empty text.
    return ok ? out : std::string(dos866);
}

// ---- memory as a stream ----

// Bytes as a stream, remembering where the first read failed.
class ByteStream : public TStream {
  public:
    // Write appends at the end and Read moves position, so a stream that was only written to still
    // has position 0. Position must not pass bytes.size(), or the subtraction in Read would wrap
    // round to a huge count.
    Bytes bytes;
    size_t position = 0;
    // -1 while no read has failed. It is set once and later failures leave it alone.
    long failed_at = -1;

    uint8_t Write(const void* buffer, uint32_t count) override {
        auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return 1;
    }
    // A short read still hands over what is there. With 10 bytes and position 8, a read of 4
    // copies 2, moves position to 10, sets failed_at to 10 and returns 0.
    uint8_t Read(void* buffer, uint32_t count) override {
        const size_t n = std::min<size_t>(count, bytes.size() - position);
        // An empty vector may give a null data pointer, which memcpy must not be handed even for
        // zero bytes.
        if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (n != count && failed_at < 0) failed_at = static_cast<long>(position);
        return n == count;
    }
};

// Gathers the reader's complaints as a JSON list. part() names the part being read and damage()
// adds an entry at the stream's current position, until the end of the file has been noted; from
// then on damage() adds nothing. The stream is held by reference and must outlive the report.
class DamageReport : public SettingsReadReport {
  public:
    explicit DamageReport(const ByteStream& s) : stream_(s) {}
    void part(const char* name, int index) override {
        // Comes before part_ changes, because a read that has failed by now belongs to the part
        // being left.
        note_cut();
        part_ = name;
        // These two parts repeat, and the number keeps their entries apart; without it add() would
        // take the same damage in connection 2 and connection 3 for one.
        if (std::strcmp(name, "connection") == 0 || std::strcmp(name, "host entries") == 0)
            part_ += " " + std::to_string(index);
    }
    // What the reader sets right after the end of the file follows from the
    // cut alone and is not listed.
    void damage(const char* what) override {
        // Comes first so that a cut found only now already silences this message.
        note_cut();
        if (!cut_noted_) add(static_cast<long>(stream_.position), what);
    }
    // A read that failed since the last part began: the file ends there.
    void note_cut() {
        // failed_at stays set after the first failure, so cut_noted_ is what keeps the entry from
        // being added again.
        if (stream_.failed_at >= 0 && !cut_noted_) {
            cut_noted_ = true;
            add(stream_.failed_at, "the file ends here");
        }
    }
    void add(long offset, const std::string& what) {
        // The same message within one part is listed once, with the offset of its first
        // appearance.
        for (const Json& d : list)
            if (d["part"] == part_ && d["what"] == what) return;
        list.push_back({{"offset", offset}, {"part", part_}, {"what", what}});
    }
    Json list = Json::array();

  private:
    const ByteStream& stream_;
    // The name in force until the reader's first call of part().
    std::string part_ = "header";
    bool cut_noted_ = false;
};

// The first line of the type's default name message, in DOS-866 as the
// catalogue hands it to the program; empty for a type without one.
std::string default_name(int32_t type) {
    // Message number 0, a number past the catalogue and a null entry all mean no name, and so does
    // a text that does not convert.
    const uint16_t message = connection_name_message(type);
    if (message == 0 || message >= msg_count || !msg_texts[message]) return {};
    bool ok = false;
    std::string name = convert(msg_texts[message], "CP1251", "CP866", ok);
    return ok ? name : std::string();
}

// A connection as the program's factory makes it: the type's default name,
// the operator's defaults.
TConnectionTemplate* make_connection(int32_t type) {
    // The file reader, record_types and build_connection all make connections here, so fields
    // missing from the JSON start from the same values as in a connection read from a file.
    return connection_make(type, default_name(type).c_str());
}

// build_connection compares these words with the "class" of the JSON, so changing one makes it
// refuse JSON dumped earlier.
const char* class_name(ConnClass c) {
    switch (c) {
        case ConnClass::Dialup:
            return "dialup";
        case ConnClass::IP:
            return "ip";
        case ConnClass::PPP:
            return "ppp";
        default:
            return "none";
    }
}

// ---- JSON values: forms ----

std::string two_digits(int64_t v) {
    // The width is a minimum, not a limit. Callers pass hours, minutes or seconds below 100, which
    // fit the buffer easily.
    char text[8];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(v));
    return text;
}

std::string clock_text(int64_t h, int64_t m, int64_t s, bool seconds) {
    return two_digits(h) + ":" + two_digits(m) + (seconds ? ":" + two_digits(s) : "");
}

// "HH:MM" or "HH:MM:SS" as seconds after midnight; -1 when it is neither.
int64_t seconds_of_clock(const std::string& text) {
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The length test must stay in front: text[2] and digit() index without a check of their own.
    if ((text.size() != 5 && text.size() != 8) || text[2] != ':') return -1;
    if (!digit(0) || !digit(1) || !digit(3) || !digit(4)) return -1;
    int64_t s = 0;
    if (text.size() == 8) {
        if (text[5] != ':' || !digit(6) || !digit(7)) return -1;
        s = (text[6] - '0') * 10 + (text[7] - '0');
    }
    const int64_t h = (text[0] - '0') * 10 + (text[1] - '0');
    const int64_t m = (text[3] - '0') * 10 + (text[4] - '0');
    if (h > 23 || m > 59 || s > 59) return -1;
    // "06:30" gives 6 * 3600 + 30 * 60 = 23400, while "24:00" has been turned away above because
    // of its hour.
    return h * 3600 + m * 60 + s;
}

// The wording for refusals: it tells the user what number_of accepts for the same Values, so the
// two have to change together.
std::string allowed_text(const Values& v) {
    switch (v.form) {
        case Form::Baud:
            return "a line speed of the terminal (50, 75, 110, 300, 600, 1200, 2400, 4800, 9600, "
                   "19200, 38400, 57600, 93750, 115200 or 187500) or its code 1 ... 15";
        case Form::BitCount:
            return "5 ... 8 data bits (or their codes 0 ... 3)";
        case Form::MinuteOfDay:
            return "a time of day \"HH:MM\" in whole minutes";
        default:
            break;
    }
    // A mask leaves gaps between min and max, so the values are listed one by one: if only 1 and 3
    // pass allows(), the text is "1 or 3".
    if (v.mask != 0) {
        std::string out;
        for (int64_t x = v.min; x <= v.max; ++x)
            if (v.allows(x)) out += (out.empty() ? "" : " or ") + std::to_string(x);
        return out;
    }
    return std::to_string(v.min) + " ... " + std::to_string(v.max);
}

// A field's value as the JSON shows it. A value the form cannot show stands
// as "code N"; it does not build back.
Json number_json(int64_t x, const Values& v) {
    switch (v.form) {
        case Form::Baud:
            // A result of 0 from baud_of_code stands for a code without a speed. The "code N"
            // given then is a string, which integer_of refuses; that is why it does not build
            // back.
            if (baud_of_code(static_cast<int32_t>(x)) != 0)
                return baud_of_code(static_cast<int32_t>(x));
            return "code " + std::to_string(x);
        case Form::BitCount:
            // The stored code is the number of data bits less five, so code 3 shows as 8.
            if (x >= 0 && x <= 3) return x + 5;
            return "code " + std::to_string(x);
        case Form::MinuteOfDay:
            // Seconds appear only when they are not zero: 23400 shows as "06:30" and 23430 as
            // "06:30:30". A number outside the day stays a plain number.
            if (x >= 0 && x < 86400) return clock_text(x / 3600, x / 60 % 60, x % 60, x % 60 != 0);
            return x;
        default:
            return x;
    }
}

// A whole number of JSON, checked before it is narrowed.
int64_t integer_of(const Json& v, const std::string& name) {
    // Must come before the test for integers, which is true for unsigned values as well; a number
    // above INT64_MAX would otherwise come out negative.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            refuse(name + " is " + std::to_string(u) + ", far out of range");
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    // The JSON parser keeps 5.0 as a floating number, so it is refused too, although its value is
    // whole.
    if (v.is_number_float()) refuse(name + " is " + v.dump() + ", not a whole number");
    // dump() throws on a string that is not valid UTF-8 unless told to replace the bad bytes, and
    // that would hide the refusal meant here.
    refuse(name + " must be a whole number, not " +
           printable(v.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// A field's JSON value as the number stored, by its form; checked.
int64_t number_of(const Json& j, const std::string& name, const Values& v) {
    // Turns the readable form back into the stored number in two steps: first clock text, line
    // speed or data bits become seconds or a code, then the result is checked by allows(). The
    // limits in Values are therefore limits on stored numbers, not on what the user types.
    int64_t x = 0;
    if (v.form == Form::MinuteOfDay && j.is_string()) {
        x = seconds_of_clock(j.get<std::string>());
        if (x < 0) refuse(name + " is " + quoted(j.get<std::string>()) + ", not \"HH:MM\"");
    } else {
        x = integer_of(j, name);
        // Codes end at 15 and the lowest speed is 50, so the size alone tells them apart: 9600 is
        // looked up among the speeds, while 12 is taken as a code as it stands.
        if (v.form == Form::Baud && x > 15) {
            int32_t code = 0;
            for (int32_t c = 1; c <= 15; ++c)
                if (baud_of_code(c) == x) code = c;
            if (code == 0)
                refuse(name + " is " + std::to_string(x) + ", allowed " + allowed_text(v));
            x = code;
        } else if (v.form == Form::BitCount && x >= 5) {
            // Values from 5 to 8 are data bits and become codes 0 to 3. Anything below 5 is taken
            // as a code already and left for allows() to judge.
            if (x > 8) refuse(name + " is " + std::to_string(x) + ", allowed " + allowed_text(v));
            x -= 5;
        }
    }
    if (!v.allows(x)) {
        // Seconds are always written out here, so that a time refused for its seconds shows them,
        // as in "06:30:30".
        const std::string shown = v.form == Form::MinuteOfDay && x >= 0 && x < 86400
                                      ? clock_text(x / 3600, x / 60 % 60, x % 60, true)
                                      : std::to_string(x);
        refuse(name + " is " + shown + ", allowed " + allowed_text(v));
    }
    return x;
}

// A missing key leaves the field alone, so the caller must have put the default there beforehand.
// The cast to T checks nothing; the range passed in v has to fit T.
template <typename T>
void take_number(const Json& j, const char* key, T& field, const Values& v,
                 const std::string& where) {
    if (!j.contains(key)) return;
    field = static_cast<T>(number_of(j[key], where + ": \"" + key + "\"", v));
}

// A text into a field of length bytes and a zero; DOS-866 in the field.
void take_text(const Json& j, const char* key, char* field, unsigned length, bool digits,
               const std::string& where) {
    if (!j.contains(key)) return;
    const std::string name = where + ": \"" + key + "\"";
    if (!j[key].is_string()) refuse(name + " must be a text");
    bool ok = false;
    // The conversion comes before the length check because length counts stored bytes, one per
    // character: five Cyrillic letters take ten bytes in UTF-8 but five in the field.
    const std::string dos = convert(j[key].get<std::string>(), "UTF-8", "CP866", ok);
    if (!ok) refuse(name + " holds a character the terminal cannot show");
    // The field ends at its first zero, so everything after one inside the text would be lost
    // without a word.
    if (dos.find('\0') != std::string::npos) refuse(name + " holds a zero character");
    if (dos.size() > length)
        refuse(name + " has " + std::to_string(dos.size()) + " characters, at most " +
               std::to_string(length) + " fit");
    if (digits && dos.find_first_not_of("0123456789") != std::string::npos)
        refuse(name + " may hold digits only");
    // Copies the closing zero too, so the field needs length + 1 bytes. Bytes after that zero keep
    // their former content.
    std::memcpy(field, dos.c_str(), dos.size() + 1);
}

// Refuses keys it does not know, since a misspelt one would otherwise pass unnoticed and the field
// would quietly keep its default.
void only_keys(const Json& j, const std::vector<std::string>& keys, const std::string& where) {
    if (!j.is_object()) refuse(where + " must be an object");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            refuse(where + ": unknown field " + quoted(it.key()));
}

// ---- the automatic-collection values ----

// The values the collection entries can leave.
constexpr Values kDelay = Range(1, 60);
constexpr Values kFlag = Range(0, 1);
constexpr Values kInterval = Range(2, 1440);
constexpr Values kCalls = Range(1, 99);
constexpr Values kSeries = Range(1, 255);
constexpr Values kSuspend = Range(1, 999);  // a three-digit entry

// Ties a JSON key to a global variable and the values it may take. Building, dumping, the list of
// allowed keys and the schema all walk the same table, so a new row reaches all of them. The two
// accessors are plain function pointers and so cannot capture anything.
struct HeaderValue {
    const char* key;
    Values values;
    int64_t (*get)();
    void (*set)(int64_t);
};

// The JSON key is the variable's own name, so renaming the variable changes the JSON format. The
// setter's cast relies on number_of having checked the value against the row's range.
#define KORVANT_HEADER(name, range)                                          \
    HeaderValue {                                                            \
#name, range, [] { return static_cast<int64_t>(name); },                   \
                [](int64_t v) { name = static_cast<decltype(name)>(v); } \
    }
// settings_json and schema() hang the window times on the row named auto_collect_on; without that
// row both times would be absent from dumps and schema.
const HeaderValue kHeader[] = {
    KORVANT_HEADER(collect_delay_s, kDelay),         KORVANT_HEADER(auto_collect_on, kFlag),
    KORVANT_HEADER(session_interval_min, kInterval), KORVANT_HEADER(calls_per_session, kCalls),
    KORVANT_HEADER(series_duration_min, kSeries),    KORVANT_HEADER(limit_by_calls, kFlag),
    KORVANT_HEADER(limit_by_duration, kFlag),        KORVANT_HEADER(several_calls, kFlag),
    KORVANT_HEADER(suspend_timeout_min, kSuspend),
};
#undef KORVANT_HEADER

Json time_json(const WindowTime& t) {
    // Bytes that make no clock time, such as hour 25, are shown as raw numbers in an object.
    // take_time knows that form but refuses the 25, so the dump can show what the build will not
    // accept.
    if (t.hour < 24 && t.minute < 60 && t.second < 60)
        return clock_text(t.hour, t.minute, t.second, true);
    return {{"hour", t.hour}, {"minute", t.minute}, {"second", t.second}};
}

// "HH:MM:SS" (or "HH:MM"), or the object {"hour", "minute", "second"}.
void take_time(const Json& j, const char* key, WindowTime& t) {
    if (!j.contains(key)) return;
    const std::string name = std::string("\"") + key + "\"";
    const Json& v = j[key];
    if (v.is_string()) {
        const int64_t s = seconds_of_clock(v.get<std::string>());
        if (s < 0) refuse(name + " is " + quoted(v.get<std::string>()) + ", not \"HH:MM:SS\"");
        // A text sets all three parts, so "07:30" makes the second 0. The object form below
        // changes only the parts it names: {"hour": 7} keeps the minute and second already in t.
        t = WindowTime{static_cast<uint8_t>(s / 3600), static_cast<uint8_t>(s / 60 % 60),
                       static_cast<uint8_t>(s % 60)};
        return;
    }
    only_keys(v, {"hour", "minute", "second"}, name);
    take_number(v, "hour", t.hour, Range(0, 23), name);
    take_number(v, "minute", t.minute, Range(0, 59), name);
    take_number(v, "second", t.second, Range(0, 59), name);
}

// ---- connections ----

std::vector<std::string> connection_keys(ConnClass cls) {
    // Has to cover each key that connection_json writes, because build_connection refuses any
    // other and a dump would then not build back.
    std::vector<std::string> keys = {"slot", "class", "type"};
    for (const FieldRow& row : connection_record(cls)) keys.push_back(row.name);
    return keys;
}

// type is passed in separately because the file holds a type number in front of the record as well
// as the one inside it, and in a damaged file the two may differ.
Json connection_json(int slot, int32_t type, TConnectionTemplate* c) {
    const ConnClass cls = connection_class_of(c);
    Json j;
    j["slot"] = slot;
    j["class"] = class_name(cls);
    j["type"] = type;
    for (const FieldRow& row : connection_record(cls)) {
        const FieldRef f = row.ref(*c);
        if (row.wire == WireKind::Text) {
            j[row.name] = utf8_of(static_cast<const char*>(f.address));
            continue;
        }
        // The wire kind decides width and sign. Short and Long are read as unsigned, Word as
        // signed: four bytes of 0xFF show as 4294967295 for Long and as -1 for Word.
        int64_t x = 0;
        if (row.wire == WireKind::Byte) x = *static_cast<const uint8_t*>(f.address);
        if (row.wire == WireKind::Short) {
            uint16_t v;
            // Copied rather than read through a cast pointer, so the field's alignment does not
            // matter.
            std::memcpy(&v, f.address, 2);
            x = v;
        }
        if (row.wire == WireKind::Long) {
            uint32_t v;
            std::memcpy(&v, f.address, 4);
            x = v;
        }
        if (row.wire == WireKind::Word) {
            int32_t v;
            std::memcpy(&v, f.address, 4);
            x = v;
        }
        j[row.name] = number_json(x, row.values);
    }
    return j;
}

// The counterpart of the reads in connection_json; widths and signs must match there and here. It
// checks no range, since number_of has done so.
void store_number(const FieldRef& f, WireKind wire, int64_t x) {
    if (wire == WireKind::Byte) *static_cast<uint8_t*>(f.address) = static_cast<uint8_t>(x);
    if (wire == WireKind::Short) {
        const uint16_t v = static_cast<uint16_t>(x);
        std::memcpy(f.address, &v, 2);
    }
    if (wire == WireKind::Long) {
        const uint32_t v = static_cast<uint32_t>(x);
        std::memcpy(f.address, &v, 4);
    }
    if (wire == WireKind::Word) {
        const int32_t v = static_cast<int32_t>(x);
        std::memcpy(f.address, &v, 4);
    }
}

// Fields missing from the JSON keep what make_connection gave them. A refusal halfway leaves the
// earlier fields changed, so the caller must throw the connection away.
void take_fields(const Json& j, TConnectionTemplate* c, ConnClass cls, const std::string& where) {
    for (const FieldRow& row : connection_record(cls)) {
        if (!j.contains(row.name)) continue;
        const FieldRef f = row.ref(*c);
        if (row.wire == WireKind::Text) {
            take_text(j, row.name, static_cast<char*>(f.address), row.length, row.digits, where);
            continue;
        }
        store_number(f, row.wire,
                     number_of(j[row.name], where + ": \"" + row.name + "\"", row.values));
    }
}

// Returns a new connection that is not yet in connection_list; the caller has to add it or delete
// it.
TConnectionTemplate* build_connection(const Json& j, int index) {
    const std::string where = "connection " + std::to_string(index);
    if (!j.is_object()) refuse(where + " must be an object");
    if (!j.contains("type")) refuse(where + ": \"type\" is missing");
    const int32_t type =
        static_cast<int32_t>(number_of(j["type"], where + ": \"type\"", Range(0, 65535)));
    const ConnClass cls = connection_class(type);
    // Settled before an object is made, because the class picks the set of keys and fields used
    // from here on.
    if (cls == ConnClass::None)
        refuse(where + ": type " + std::to_string(type) + " has no connection class");
    if (j.contains("class") && j["class"] != class_name(cls))
        refuse(where + ": type " + std::to_string(type) + " is of class \"" + class_name(cls) +
               "\", not " +
               printable(j["class"].dump(-1, ' ', false, Json::error_handler_t::replace)));
    // "slot" does not move a connection; it only has to agree with the position in the list. The
    // host tables name connections by that position, so a list reordered by hand would otherwise
    // point them at the wrong ones.
    if (j.contains("slot") && j["slot"] != index)
        refuse(where + ": \"slot\" must be " + std::to_string(index) + " (the list order)");
    const std::vector<std::string> keys = connection_keys(cls);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            refuse(where + ": unknown field " + quoted(it.key()) + " for class " + class_name(cls));
    TConnectionTemplate* c = make_connection(type);
    try {
        take_fields(j, c, cls, where);
        // The record's own copy of the type has a key of its own, and take_fields may just have
        // changed it. With "type" 3 and the copy set to 4, the build stops here.
        if (c->Type() != type)
            refuse(where + ": \"type\" and \"" + connection_field_info(cls, kTypeField).name +
                   "\" differ; the program writes one number");
    } catch (...) {
        // The connection is not in connection_list yet, so connections_clear would not reach it.
        delete c;
        throw;
    }
    return c;
}

// ---- host tables ----

constexpr Values kSlot = Range(0, kMaxConnections - 1);

Json table_json(const HostEntry* table) {
    Json list = Json::array();
    // Only the entries that have a connection are shown; the rest of the array is left out.
    for (int h = 0; h < connection_list.count; ++h) {
        const HostEntry& e = table[h];
        const ConnClass c = connection_class_of(e.Connection);
        Json j;
        // The entry holds a pointer, and the JSON holds its place in the connection list instead;
        // build_table turns it back.
        j["Connection"] = connection_list_index_of(e.Connection);
        j["Enabled"] = e.Enabled;
        j["Main"] = e.Main;
        j["Order"] = Json::array();
        j["PosMain"] = Json::array();
        j["Positions"] = Json::array();
        for (int k = 0; k < kHostPositions; ++k) {
            j["Order"].push_back(e.Order[k]);
            j["PosMain"].push_back(e.PosMain[k]);
            const HostPosition& p = e.Positions[k];
            Json pj;
            pj["HostId"] = utf8_of(p.HostId);
            pj["Enabled"] = p.Enabled;
            // A dialup connection shows a phone, an IP one an address and port, and other classes
            // show both. build_positions must accept the same keys for each class.
            if (c != ConnClass::IP) pj["Phone"] = utf8_of(p.Phone);
            if (c != ConnClass::Dialup) {
                pj["Address"] = utf8_of(p.Address);
                pj["IpPort"] = p.IpPort;
            }
            j["Positions"].push_back(pj);
        }
        list.push_back(j);
    }
    return list;
}

void build_positions(const Json& ps, HostEntry& e, const std::string& where) {
    // The class comes from the entry's connection, so build_table has to set e.Connection before
    // it calls here.
    const ConnClass c = connection_class_of(e.Connection);
    if (!ps.is_array() || ps.size() != kHostPositions)
        refuse(where + ": \"Positions\" must have eight positions");
    for (int k = 0; k < kHostPositions; ++k) {
        const std::string pw = where + " position " + std::to_string(k);
        std::vector<std::string> keys = {"HostId", "Enabled"};
        if (c != ConnClass::IP) keys.push_back("Phone");
        if (c != ConnClass::Dialup) keys.insert(keys.end(), {"Address", "IpPort"});
        only_keys(ps[k], keys, pw);
        HostPosition& p = e.Positions[k];
        take_text(ps[k], "HostId", p.HostId, sizeof p.HostId - 1, false, pw);
        take_number(ps[k], "Enabled", p.Enabled, kFlag, pw);
        // No test of the class is needed: only_keys has already refused a phone, address or port
        // that does not belong, so these calls find no key and leave the field zero.
        take_text(ps[k], "Phone", p.Phone, sizeof p.Phone - 1, false, pw);
        take_text(ps[k], "Address", p.Address, sizeof p.Address - 1, false, pw);
        take_number(ps[k], "IpPort", p.IpPort, Range(0, 65535), pw);
    }
}

// Fills one host table from the list under key. The connections must be in connection_list
// already, because the entries point at them and their number sets how many entries there are.
void build_table(const Json& root, const char* key, HostEntry* table) {
    const int n = connection_list.count;
    // Clears the entries beyond the current connections as well, so nothing from an earlier build
    // remains.
    std::memset(table, 0, sizeof(HostEntry) * kMaxConnections);
    bool taken[kMaxConnections] = {};
    // A named value, so that list can be a reference in both cases and outlive the line that binds
    // it.
    const Json empty = Json::array();
    const Json& list = root.contains(key) ? root[key] : empty;
    const std::string name = std::string("\"") + key + "\"";
    if (!list.is_array()) refuse(name + " must be a list");
    // Only a missing key means defaults. With three connections, an absent key gives three default
    // entries, while an empty list is refused.
    if (root.contains(key) && static_cast<int>(list.size()) != n)
        refuse(name + " has " + std::to_string(list.size()) +
               " entries; it needs one per connection (" + std::to_string(n) + ")");
    int main_count = 0;
    for (int h = 0; h < n; ++h) {
        HostEntry& e = table[h];
        const std::string where = std::string(key) + " entry " + std::to_string(h);
        const Json j = h < static_cast<int>(list.size()) ? list[h] : Json::object();
        only_keys(j, {"Connection", "Enabled", "Main", "Order", "PosMain", "Positions"}, where);
        // Without "Connection", entry h belongs to connection h.
        int32_t slot = h;
        take_number(j, "Connection", slot, Range(0, n - 1), where);
        // There are as many entries as connections and none may repeat, so each connection ends up
        // with exactly one entry.
        if (taken[slot])
            refuse(where + ": connection " + std::to_string(slot) + " has an entry already");
        taken[slot] = true;
        e.Connection = connection_list.slots[slot];
        take_number(j, "Enabled", e.Enabled, kFlag, where);
        take_number(j, "Main", e.Main, kFlag, where);
        // Main can only be 0 or 1 here, so the sum counts the marked entries. None at all is
        // accepted.
        main_count += e.Main;
        // The plain order 0 to 7 goes in first, so an entry without "Order" still names each
        // position once.
        for (int k = 0; k < kHostPositions; ++k) e.Order[k] = static_cast<int16_t>(k);
        if (j.contains("Order")) {
            if (!j["Order"].is_array() || j["Order"].size() != kHostPositions)
                refuse(where + ": \"Order\" must list the eight positions 0 ... 7");
            bool seen[kHostPositions] = {};
            for (int k = 0; k < kHostPositions; ++k) {
                e.Order[k] = static_cast<int16_t>(
                    number_of(j["Order"][k], where + ": \"Order\"", Range(0, kHostPositions - 1)));
                // Eight numbers, all from 0 to 7 and none twice, must name every position.
                if (seen[e.Order[k]]) refuse(where + ": \"Order\" names a position twice");
                seen[e.Order[k]] = true;
            }
        }
        if (j.contains("PosMain")) {
            if (!j["PosMain"].is_array() || j["PosMain"].size() != kHostPositions)
                refuse(where + ": \"PosMain\" must have eight marks");
            int marks = 0;
            for (int k = 0; k < kHostPositions; ++k) {
                e.PosMain[k] = static_cast<uint8_t>(
                    number_of(j["PosMain"][k], where + ": \"PosMain\"", kFlag));
                marks += e.PosMain[k];
            }
            if (marks > 1) refuse(where + ": \"PosMain\" marks more than one main host");
        }
        if (j.contains("Positions")) build_positions(j["Positions"], e, where);
    }
    if (main_count > 1) refuse(name + ": more than one entry is the main connection");
}

void build_header(const Json& j) {
    // Comes first, so that keys missing from the JSON leave the defaults standing and nothing
    // remains from an earlier conversion.
    collect_values_defaults();
    const std::string where = "the settings";
    for (const HeaderValue& h : kHeader)
        if (j.contains(h.key))
            h.set(number_of(j[h.key], std::string("\"") + h.key + "\"", h.values));
    take_time(j, "window_start", window_start);
    take_time(j, "window_end", window_end);
    // The terminal keeps the two limits opposite, and a series limited by its
    // duration shorter than the interval. The suspension is checked against
    // the interval only when it is entered, so any entered value may stay.
    if (limit_by_calls == limit_by_duration)
        refuse("\"limit_by_calls\" and \"limit_by_duration\" must differ: one limit is on");
    // Compares the stored variables, so defaults count as much as given values. With the duration
    // limit on, an interval of 60 and a series of 60 are refused; 61 and 60 pass.
    if (!limit_by_calls && session_interval_min <= series_duration_min)
        refuse("\"session_interval_min\" " + std::to_string(session_interval_min) +
               " must be above \"series_duration_min\" " + std::to_string(series_duration_min) +
               " when the series duration limits a session");
}

// The order matters: the header, then the connections, then the host tables that point at them. A
// refusal leaves the globals partly filled, and build_json does the clearing.
void build_settings(const Json& j) {
    std::vector<std::string> keys = {"version"};
    for (const HeaderValue& h : kHeader) keys.push_back(h.key);
    // "damage" and "not_built" are notes that dump_bytes adds; they are let through so that a dump
    // can be built as it is, and nothing reads them.
    keys.insert(keys.end(), {"window_start", "window_end", "connections", "collect_hosts",
                             "auth_hosts", "damage", "not_built"});
    only_keys(j, keys, "the settings");
    // The version is only checked. Its number goes no further, as settings_write is not given one.
    if (j.contains("version")) number_of(j["version"], "\"version\"", Range(1, 7));
    build_header(j);
    connections_clear();
    if (j.contains("connections")) {
        const Json& list = j["connections"];
        if (!list.is_array()) refuse("\"connections\" must be a list");
        if (list.size() > static_cast<size_t>(kMaxConnections))
            refuse("\"connections\" has " + std::to_string(list.size()) +
                   " connections, at most 12 fit");
        // Each connection joins the list as soon as it is made, so if a later one is refused, the
        // clearing in build_json still reaches the earlier ones.
        for (size_t i = 0; i < list.size(); ++i)
            connection_list_add(build_connection(list[i], static_cast<int>(i)));
    }
    build_table(j, "collect_hosts", collect_hosts);
    build_table(j, "auth_hosts", auth_hosts);
}

// The type number before each connection record, as the file holds it.
std::vector<int32_t> record_types(const ByteStream& source, uint16_t version) {
    // Reads from a copy, so the caller's position stays put. The source must stand at the start of
    // the body, where the connection count is.
    ByteStream s = source;
    std::vector<int32_t> types;
    int32_t n = 0;
    if (!s.ReadValue(n)) return types;
    // A damaged count may be negative or huge; it is brought into 0 to kMaxConnections before the
    // loop trusts it.
    n = std::clamp(n, 0, kMaxConnections);
    for (int32_t i = 0; i < n; ++i) {
        int32_t type = 0;
        if (!s.ReadWord(type)) break;
        // A record's length depends on its type, so the next type number can be found only by
        // reading the whole record into a throwaway connection.
        TConnectionTemplate* c = make_connection(type);
        // Without an object the record's end is unknown, so the list stops short here;
        // settings_json falls back on the connection's own type for the rest.
        if (!c) break;
        types.push_back(type);
        c->ReadFrom(s, version);
        delete c;
    }
    return types;
}

Json settings_json(uint16_t version, const std::vector<int32_t>& types) {
    Json j;
    j["version"] = version;
    for (const HeaderValue& h : kHeader) {
        j[h.key] = h.get();
        // Puts the two window times directly after the switch they follow in the dump; they are
        // not rows of the table because they are not single numbers.
        if (std::string_view(h.key) == "auto_collect_on") {
            j["window_start"] = time_json(window_start);
            j["window_end"] = time_json(window_end);
        }
    }
    j["connections"] = Json::array();
    for (int i = 0; i < connection_list.count; ++i) {
        TConnectionTemplate* c = connection_list.slots[i];
        // The number in front of the record wins where it was read; past the end of types the
        // connection's own number stands in.
        const int32_t type = i < static_cast<int>(types.size()) ? types[i] : c->Type();
        j["connections"].push_back(connection_json(i, type, c));
    }
    j["collect_hosts"] = table_json(collect_hosts);
    j["auth_hosts"] = table_json(auth_hosts);
    return j;
}

// ---- differences ----

void diff_into(const Json& a, const Json& b, const std::string& path,
               std::vector<std::string>& out) {
    auto shown = [](const Json& v) {
        // Bad UTF-8 is replaced rather than thrown on, and control characters are escaped, so each
        // difference stays on one line.
        return printable(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    };
    if (a.is_object() && b.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            // The path grows on the way down, as in "collect_hosts[0].Positions[3].HostId"; a
            // top-level key gets no leading dot.
            const std::string p = path.empty() ? it.key() : path + "." + it.key();
            if (b.contains(it.key()))
                diff_into(it.value(), b[it.key()], p, out);
            else
                out.push_back(printable(p) + ": " + shown(it.value()) + " -> (none)");
        }
        // The first loop has dealt with keys in a, shared or missing from b, so only those new in
        // b remain and no key is listed twice.
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key()))
                out.push_back(printable(path.empty() ? it.key() : path + "." + it.key()) +
                              ": (none) -> " + shown(it.value()));
        return;
    }
    // Lists of objects (connections, entries, positions) compare item by
    // item; lists of numbers (Order, PosMain) as one value.
    const bool items = a.is_array() && b.is_array() &&
                       ((!a.empty() && a[0].is_object()) || (!b.empty() && b[0].is_object()));
    // Items are paired by index, not by content. Removing the first of three connections therefore
    // shows as changes in items 0 and 1 and the loss of item 2.
    if (items) {
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string p = path + "[" + std::to_string(i) + "]";
            if (i >= a.size())
                out.push_back(p + ": (none) -> " + shown(b[i]));
            else if (i >= b.size())
                out.push_back(p + ": " + shown(a[i]) + " -> (none)");
            else
                diff_into(a[i], b[i], p, out);
        }
        return;
    }
    // Reached by plain values, number lists and pairs of different kinds, such as a text against
    // an object.
    if (a != b) out.push_back(printable(path) + ": " + shown(a) + " -> " + shown(b));
}

// ---- schema ----

Json number_schema(const Values& v) {
    switch (v.form) {
        case Form::Baud: {
            Json rates = Json::array();
            for (int32_t c = 1; c <= 15; ++c) rates.push_back(baud_of_code(c));
            // baud_of_code gives the speeds in code order; they are sorted to read as a rising
            // list.
            std::sort(rates.begin(), rates.end());
            return {
                {"description", "bits per second (or the line speed code 1 ... 15)"},
                {"oneOf", Json::array({{{"enum", rates}},
                                       {{"type", "integer"}, {"minimum", 1}, {"maximum", 15}}})}};
        }
        case Form::BitCount:
            // Codes 0 to 3 and data bits 5 to 8 share one range, which leaves 4 as the only number
            // to exclude.
            return {{"description", "data bits (or their code 0 ... 3)"},
                    {"type", "integer"},
                    {"minimum", 0},
                    {"maximum", 8},
                    {"not", {{"enum", Json::array({4})}}}};
        case Form::MinuteOfDay:
            return {{"description", "time of day in whole minutes (or seconds after midnight)"},
                    {"oneOf", Json::array({{{"type", "string"},
                                            {"pattern", "^([01][0-9]|2[0-3]):[0-5][0-9](:00)?$"}},
                                           {{"type", "integer"},
                                            {"minimum", v.min},
                                            {"maximum", v.max},
                                            {"multipleOf", v.step}}})}};
        default:
            break;
    }
    // As in allowed_text, a mask means gaps, which a minimum and maximum could not express.
    if (v.mask != 0) {
        Json values = Json::array();
        for (int64_t x = v.min; x <= v.max; ++x)
            if (v.allows(x)) values.push_back(x);
        return {{"enum", values}};
    }
    return {{"type", "integer"}, {"minimum", v.min}, {"maximum", v.max}};
}

Json connection_schema(ConnClass cls) {
    Json properties;
    properties["slot"] = {{"type", "integer"}, {"minimum", 0}, {"maximum", kMaxConnections - 1}};
    properties["class"] = {{"const", class_name(cls)}};
    Json types = Json::array();
    for (int32_t t = 0; t < 65536 && t < 64; ++t)
        if (connection_class(t) == cls) types.push_back(t);
    // PPP types run beyond the 64 numbers tried by the loop above, so they are given as a range
    // instead of a list.
    if (cls == ConnClass::PPP)
        properties["type"] = {{"type", "integer"}, {"minimum", 17}, {"maximum", 65535}};
    else
        properties["type"] = {{"enum", types}};
    for (const FieldRow& row : connection_record(cls)) {
        if (row.wire == WireKind::Text) {
            // maxLength counts characters while the field counts bytes; the two agree because
            // DOS-866 stores one byte per character.
            Json t = {{"type", "string"}, {"maxLength", row.length}};
            if (row.digits) t["pattern"] = "^[0-9]*$";
            properties[row.name] = t;
        } else {
            properties[row.name] = number_schema(row.values);
        }
    }
    // The record's own copy of the type takes the same values as "type".
    properties[connection_field_info(cls, kTypeField).name] = properties["type"];
    // Only the type is required, as in build_connection; the other fields have defaults.
    return {{"type", "object"},
            {"required", Json::array({"type"})},
            {"properties", properties},
            {"additionalProperties", false}};
}

Json time_schema() {
    return {{"oneOf",
             Json::array({{{"type", "string"},
                           {"pattern", "^([01][0-9]|2[0-3]):[0-5][0-9](:[0-5][0-9])?$"}},
                          {{"type", "object"},
                           {"properties",
                            {{"hour", {{"type", "integer"}, {"minimum", 0}, {"maximum", 23}}},
                             {"minute", {{"type", "integer"}, {"minimum", 0}, {"maximum", 59}}},
                             {"second", {{"type", "integer"}, {"minimum", 0}, {"maximum", 59}}}}},
                           {"additionalProperties", false}}})}};
}

Json host_table_schema() {
    const Json flag = {{"enum", Json::array({0, 1})}};
    // One shape serves all classes, so phone, address and port are all allowed here. That an IP
    // connection takes no phone is checked only in build_positions.
    Json position = {
        {"type", "object"},
        {"properties",
         {{"HostId", {{"type", "string"}, {"maxLength", sizeof(HostPosition::HostId) - 1}}},
          {"Enabled", flag},
          {"Phone", {{"type", "string"}, {"maxLength", sizeof(HostPosition::Phone) - 1}}},
          {"Address", {{"type", "string"}, {"maxLength", sizeof(HostPosition::Address) - 1}}},
          {"IpPort", {{"type", "integer"}, {"minimum", 0}, {"maximum", 65535}}}}},
        {"additionalProperties", false}};
    auto eight = [](const Json& item) {
        return Json{{"type", "array"},
                    {"items", item},
                    {"minItems", kHostPositions},
                    {"maxItems", kHostPositions}};
    };
    // The schema cannot know how many connections a given file has, so it limits "Connection" by
    // the most there can be; build_table checks against the real count.
    Json entry = {
        {"type", "object"},
        {"properties",
         {{"Connection", {{"type", "integer"}, {"minimum", 0}, {"maximum", kMaxConnections - 1}}},
          {"Enabled", flag},
          {"Main", flag},
          {"Order", eight({{"type", "integer"}, {"minimum", 0}, {"maximum", kHostPositions - 1}})},
          {"PosMain", eight(flag)},
          {"Positions", eight(position)}}},
        {"additionalProperties", false}};
    return {{"type", "array"}, {"items", entry}, {"maxItems", kMaxConnections}};
}

}  // namespace

// ---- public ----

std::string printable(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one.
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        // The length is checked before the loop below reads the following bytes.
        bool valid = n > 0 && i + n <= text.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            valid = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes C0 AF decode to 0x2F, below the 0x80 that two bytes must reach, so they are
        // refused and come out as \xc0\xaf.
        valid = valid && cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            // Moves on by one byte only, so that a good character right after a broken lead byte
            // is not swallowed: C3 followed by the letter A gives \xc3A.
            ++i;
            continue;
        }
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
            out += "\\u00";
            out += hex[cp >> 4];
            out += hex[cp & 15];
        } else if (cp == '\\') {
            // Doubled, so that a backslash in the text cannot be mistaken for the start of an
            // escape written here.
            out += "\\\\";
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // printable has doubled the backslashes already, which leaves only the quotes. Going byte by
    // byte is fine, as no byte of a longer UTF-8 sequence equals a quote.
    for (char c : printable(text)) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

void use_operator_defaults(const std::string& ini_path) {
    operator_defaults_read(ini_path.c_str());
}

Json parse_json(const std::string& text) {
    // Comes before parsing, so an oversized text costs no time or memory there.
    if (text.size() > kMaxInputBytes)
        refuse("it has more than " + std::to_string(kMaxInputBytes >> 20) +
               " MiB, far more than settings take");
    // One set of keys for each object still open, the innermost last. The parser alone would
    // accept a repeated key and keep just one of its values.
    std::vector<std::set<std::string>> keys;
    auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Refused thrown from here passes through the handler below, which catches only the
        // parser's own exceptions.
        if (depth > kMaxDepth)
            throw Refused{"it nests deeper than " + std::to_string(kMaxDepth) +
                          " levels; settings nest five"};
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        if (event == Json::parse_event_t::key && !keys.empty()) {
            const std::string key = parsed.get<std::string>();
            if (!keys.back().insert(key).second)
                throw Refused{"the key " + quoted(key) + " stands twice in one object"};
        }
        // Returning false would make the parser drop the value.
        return true;
    };
    try {
        return Json::parse(text, check);
    } catch (const Json::exception& e) {
        // The parser's message can quote pieces of the input, so it is escaped as well.
        refuse("it is not JSON: " + printable(e.what()));
    }
}

Dump dump_bytes(const Bytes& bytes) {
    Dump d;
    ByteStream s;
    s.bytes = bytes;
    DamageReport report(s);
    uint16_t version = 0;
    // Without a readable header nothing else is tried; d.why tells whether the bytes ran out or
    // the version is not one the program reads.
    if (!settings_read_header(s, version, &report)) {
        if (s.failed_at >= 0)
            d.why = "it ends at byte " + std::to_string(s.failed_at) + ", inside the header";
        else
            d.why = "version " + std::to_string(version) + " (the program reads 1 ... 7)";
        return d;
    }
    d.settings = true;
    // Kept so that record_types can go through the connections a second time.
    const size_t body_start = s.position;
    settings_read_body(s, version, make_connection, &report);
    // A read that failed in the last part has no later part() call to note it.
    report.note_cut();
    // Leftover bytes count only when every read succeeded; a failed read has already moved
    // position to the end.
    if (s.failed_at < 0 && s.position < s.bytes.size())
        report.add(static_cast<long>(s.position),
                   std::to_string(s.bytes.size() - s.position) + " bytes after the settings");
    ByteStream again;
    again.bytes = s.bytes;
    again.position = body_start;
    // Has to come before connections_clear, and before the trial build below, which overwrites the
    // same globals.
    d.json = settings_json(version, record_types(again, version));
    d.damage = report.list;
    connections_clear();

    // What the JSON would build, compared with the file.
    try {
        const Bytes built = build_json(d.json);
        // Only an undamaged version 7 file is compared byte by byte. For the others, not_built can
        // report just a refusal. If one result is the beginning of the other, the offset given is
        // the shorter length.
        if (version == 7 && d.damage.empty() && built != bytes) {
            size_t at = 0;
            while (at < built.size() && at < bytes.size() && built[at] == bytes[at]) ++at;
            d.not_built = "it builds back to other bytes from byte " + std::to_string(at) +
                          " on (a text holding a zero character, say)";
        }
    } catch (const Refused& r) {
        // The file holds a value that the build does not accept, and the refusal's own words
        // become the note.
        d.not_built = r.what;
    }
    if (!d.damage.empty()) d.json["damage"] = d.damage;
    if (!d.not_built.empty()) d.json["not_built"] = d.not_built;
    return d;
}

Bytes build_json(const Json& json) {
    try {
        build_settings(json);
    } catch (...) {
        // Removes the connections added before the refusal, so the next conversion starts with an
        // empty list.
        connections_clear();
        throw;
    }
    ByteStream s;
    settings_write(s);
    // Only after writing, since settings_write takes its data from the connections in the list.
    connections_clear();
    return s.bytes;
}

std::vector<std::string> diff_json(const Json& a, const Json& b) {
    std::vector<std::string> out;
    diff_into(a, b, "", out);
    return out;
}

Json schema() {
    Json properties;
    properties["version"] = {{"type", "integer"}, {"minimum", 1}, {"maximum", 7}};
    // The limits come from the same rows that build_header checks against, so the schema follows a
    // change to the table.
    for (const HeaderValue& h : kHeader) {
        properties[h.key] = number_schema(h.values);
        if (std::string_view(h.key) == "auto_collect_on") {
            properties["window_start"] = time_schema();
            properties["window_end"] = time_schema();
        }
    }
    Json classes = Json::array();
    for (ConnClass c : {ConnClass::Dialup, ConnClass::IP, ConnClass::PPP})
        classes.push_back(connection_schema(c));
    properties["connections"] = {
        {"type", "array"}, {"maxItems", kMaxConnections}, {"items", {{"oneOf", classes}}}};
    properties["collect_hosts"] = host_table_schema();
    properties["auth_hosts"] = host_table_schema();
    const Json text = {{"type", "string"}};
    const Json damage_item = {
        {"type", "object"},
        {"properties", {{"offset", {{"type", "integer"}}}, {"part", text}, {"what", text}}}};
    // Named here because the schema allows no other keys; without these two, a dump that carries
    // notes would not match it.
    properties["damage"] = {{"description", "dump of a damaged file only; build ignores it"},
                            {"type", "array"},
                            {"items", damage_item}};
    properties["not_built"] = {
        {"description", "dump only: why building this back would not give the file"},
        {"type", "string"}};
    return {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
            {"title", "Korvant settings"},
            {"description",
             "The terminal's settings file as korvant-settings dumps it and builds it. A missing "
             "key takes its default. Checks between values (the two limits opposite, the "
             "interval above the series, one entry per connection in each host table) are the "
             "tool's own."},
            {"type", "object"},
            {"properties", properties},
            {"additionalProperties", false}};
}

}  // namespace settings_tool
