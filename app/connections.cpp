/*
 * Builds connections from the field tables, streams them to and from settings records, and holds
 * them in one global list. A type number picks the class; the base constructor then fills the
 * common fields before the class's own constructor adjusts them. Writing and reading walk the same
 * table rows in the same order, so a record has no field names and depends on that order staying
 * fixed. The list deletes the connections it holds, both on removal and at its own destruction.
 */
#include "connections.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "operator_defaults.h"

namespace ConnEditors {
namespace {

using app::FieldRef;
using app::FieldRow;
using app::WireKind;

// Cuts a text longer than N - 1 bytes so that the terminating zero always fits; a null text
// becomes an empty one.
template <size_t N>
void assign(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// Chosen for numeric members; the cast narrows the table's default expression to the member's own
// width.
template <typename T, typename V>
requires std::is_arithmetic_v<T>
void assign(T& field, V value) {
    field = static_cast<T>(value);
}

uint8_t write_field(TStream& s, const FieldRow& row, TConnectionTemplate& c) {
    const FieldRef f = row.ref(c);
    switch (row.wire) {
        case WireKind::Word: {
            int32_t v;
            // The address is untyped, so the 32-bit member is copied out by bytes; only 16 bits
            // reach the stream.
            std::memcpy(&v, f.address, sizeof v);
            return s.WriteWord(v);
        }
        case WireKind::Text:
            return s.WriteString(static_cast<const char*>(f.address));
        default:
            return s.Write(f.address, f.size);
    }
}

uint8_t read_field(TStream& s, const FieldRow& row, TConnectionTemplate& c) {
    const FieldRef f = row.ref(c);
    switch (row.wire) {
        case WireKind::Word: {
            int32_t v = 0;
            const uint8_t ok = s.ReadWord(v);
            // This copy also runs when the read failed, so the member then no longer keeps its
            // earlier value.
            std::memcpy(f.address, &v, sizeof v);
            return ok;
        }
        case WireKind::Text:
            // One byte of the field is held back for the terminating zero: a Text<21> name is
            // char[22] and takes at most 21 bytes.
            return s.ReadString(static_cast<char*>(f.address), static_cast<uint16_t>(f.size - 1));
        default:
            return s.Read(f.address, f.size);
    }
}

// Every field of the record in order, stopping at the first failure.
uint8_t write_record(TStream& s, TConnectionTemplate& c, app::ConnClass cls) {
    for (const FieldRow& row : app::connection_record(cls))
        if (!write_field(s, row, c)) return 0;
    return 1;
}

// The fields the version holds, in order, stopping at the first failure; the
// others keep their values.
uint8_t read_record(TStream& s, TConnectionTemplate& c, app::ConnClass cls, uint16_t version) {
    // A version 1 dial-up record, for example, ends at AllowedTo: the rows since 2 and 7 are
    // skipped without consuming stream bytes. On failure the fields already read stay changed.
    for (const FieldRow& row : app::connection_record(cls))
        if (version >= row.since && !read_field(s, row, c)) return 0;
    return 1;
}

}  // namespace

// Construction gives every field the default of its table row.
#define KORVANT_SET_DEFAULT(member, wire, def, ...) assign(member, def);
#define KORVANT_SET_CLASS_DEFAULT(member, def) assign(member, def);
#define KORVANT_SET_OWN_DEFAULT(member, wire, since, def, ...) assign(member, def);
// Stands for the C rows, whose fields the base constructor has already set.
#define KORVANT_SET_NOTHING(...)

TConnectionTemplate::TConnectionTemplate(const char* name, int32_t type) {
    using namespace app;
    KORVANT_COMMON_FIELDS(KORVANT_SET_DEFAULT)
}

TDialup_Connection::TDialup_Connection(const char* name, int32_t type)
    : TConnectionTemplate(name, type) {
    using namespace app;
    // Runs after the base constructor, so a D row replaces the common default: Port is first 1,
    // then 0 for types 1 and 7.
    KORVANT_DIALUP_FIELDS(KORVANT_SET_NOTHING, KORVANT_SET_OWN_DEFAULT, KORVANT_SET_CLASS_DEFAULT)
}

TIP_Connection::TIP_Connection(const char* name, int32_t type) : TConnectionTemplate(name, type) {
    using namespace app;
    KORVANT_IP_FIELDS(KORVANT_SET_NOTHING, KORVANT_SET_OWN_DEFAULT, KORVANT_SET_CLASS_DEFAULT)
}

TPPP_Connection::TPPP_Connection(const char* name, int32_t type) : TConnectionTemplate(name, type) {
    using namespace app;
    KORVANT_PPP_FIELDS(KORVANT_SET_NOTHING, KORVANT_SET_OWN_DEFAULT, KORVANT_SET_CLASS_DEFAULT)
}

#undef KORVANT_SET_DEFAULT
#undef KORVANT_SET_CLASS_DEFAULT
#undef KORVANT_SET_OWN_DEFAULT
#undef KORVANT_SET_NOTHING

uint8_t TDialup_Connection::WriteTo(TStream& s) {
    return write_record(s, *this, app::ConnClass::Dialup);
}

uint8_t TDialup_Connection::ReadFrom(TStream& s, uint16_t version) {
    return read_record(s, *this, app::ConnClass::Dialup, version);
}

uint8_t TIP_Connection::WriteTo(TStream& s) {
    return write_record(s, *this, app::ConnClass::IP);
}

uint8_t TIP_Connection::ReadFrom(TStream& s, uint16_t version) {
    return read_record(s, *this, app::ConnClass::IP, version);
}

uint8_t TPPP_Connection::WriteTo(TStream& s) {
    return write_record(s, *this, app::ConnClass::PPP);
}

uint8_t TPPP_Connection::ReadFrom(TStream& s, uint16_t version) {
    return read_record(s, *this, app::ConnClass::PPP, version);
}

}  // namespace ConnEditors

namespace app {

using namespace ConnEditors;

ConnectionList connection_list;

ConnectionList::~ConnectionList() {
    // Bounded by the array's capacity as well as by the count.
    for (int32_t i = 0; i < count && i < kMaxConnections; ++i) delete slots[i];
    count = 0;
}

// Types 12 and 16 have no class, while everything from 17 up is PPP, with no upper limit.
ConnClass connection_class(int32_t type) {
    if (type < 0 || type == 12 || type == 16) return ConnClass::None;
    if (type <= 11) return ConnClass::Dialup;
    if (type <= 15) return ConnClass::IP;
    return ConnClass::PPP;
}

// Goes by the object's real class, not its stored type number; a null pointer gives None.
ConnClass connection_class_of(const TConnectionTemplate* c) {
    if (dynamic_cast<const TDialup_Connection*>(c)) return ConnClass::Dialup;
    if (dynamic_cast<const TIP_Connection*>(c)) return ConnClass::IP;
    if (dynamic_cast<const TPPP_Connection*>(c)) return ConnClass::PPP;
    return ConnClass::None;
}

// 0 means no name message: connection_create then leaves the name empty. That covers types above
// 20 too, although connection_make still builds those as PPP.
uint16_t connection_name_message(int32_t type) {
    static constexpr uint16_t kNames[21] = {1064, 1064, 1063, 1066, 1065, 1069, 1064,
                                            1078, 1079, 1080, 1081, 1064, 0,    1067,
                                            1068, 1000, 0,    1083, 1084, 1085, 1086};
    return type >= 0 && type <= 20 ? kNames[type] : 0;
}

// The result is an empty reference when the connection is null or its class has no such field.
FieldRef connection_field(TConnectionTemplate* c, Field field) {
    const FieldRow* row = c ? connection_field_row(connection_class_of(c), field) : nullptr;
    return row ? row->ref(*c) : FieldRef{};
}

// The caller owns the new object until connection_list_add accepts it; a type without a class
// gives null.
TConnectionTemplate* connection_make(int32_t type, const char* name) {
    switch (connection_class(type)) {
        case ConnClass::Dialup:
            return new TDialup_Connection(name, type);
        case ConnClass::IP:
            return new TIP_Connection(name, type);
        case ConnClass::PPP:
            return new TPPP_Connection(name, type);
        case ConnClass::None:
            break;
    }
    return nullptr;
}

// True passes ownership to the list; on false the caller still has it. Duplicates are not looked
// for, and each slot is deleted separately, so a connection may be added only once.
bool connection_list_add(TConnectionTemplate* connection) {
    if (!connection || connection_list.count >= kMaxConnections) return false;
    connection_list.slots[connection_list.count++] = connection;
    return true;
}

// Compares addresses, not contents; null is never found, giving -1.
int32_t connection_list_index_of(const TConnectionTemplate* connection) {
    for (int32_t i = 0; i < connection_list.count; ++i)
        if (connection && connection_list.slots[i] == connection) return i;
    return -1;
}

void connection_list_remove_at(int32_t slot) {
    ConnectionList& list = connection_list;
    if (slot < 0 || slot >= list.count) return;
    delete list.slots[slot];
    // Closes the gap and keeps the order, so later indexes drop by one: removing slot 1 of 4 moves
    // 2 to 1 and 3 to 2, then clears slot 3.
    for (int32_t i = slot; i + 1 < list.count; ++i) list.slots[i] = list.slots[i + 1];
    list.slots[--list.count] = nullptr;
}

}  // namespace app
