// Connections: the ways the terminal reaches a host. Every connection is an
// object of one of three classes, chosen by its type number:
//   types 0 ... 11   TDialup_Connection (modems, GSM, COM; 7 ... 10 incoming)
//   types 13 ... 15  TIP_Connection (GPRS, Ethernet)
//   types 17 ...     TPPP_Connection
//   types 12 and 16  no class; never created.
// connection_list owns every connection; the host tables refer to them.
// Texts are DOS-866 and zero-terminated; every text field holds its maximum
// length plus the zero.
#pragma once

#include <cstdint>
#include <span>

#include "connection_fields.h"
#include "streams.h"

namespace ConnEditors {

class TConnectionTemplate {
  public:
    TConnectionTemplate(const char* name, int32_t type);
    virtual ~TConnectionTemplate() = default;
    TConnectionTemplate(const TConnectionTemplate&) = delete;
    TConnectionTemplate& operator=(const TConnectionTemplate&) = delete;

    // Runs the connection's editor (mode 0 from the connections screen, 1 from
    // the collection host screen, 2 from the authorisation host screen), then
    // calls the OnChanged taken before it. -20 when the editor deleted the
    // connection (it must not be touched then), otherwise 0.
    virtual int32_t Edit(int32_t mode) = 0;
    // 1 when every field was written, 0 at the first failure.
    virtual uint8_t WriteTo(TStream& stream) = 0;
    // Reads the fields that the settings file version holds; 1 when all were
    // read, 0 at the first failure (the later fields keep their values).
    virtual uint8_t ReadFrom(TStream& stream, uint16_t version) = 0;

    // The type number, which chose the class and picks the editor.
    int32_t Type() const { return ConnType; }
    void SetType(int32_t type) { ConnType = type; }
    // Types 7 ... 10: the terminal waits for a call.
    bool IsIncoming() const { return ConnType >= 7 && ConnType <= 10; }
    // Type 5: a direct line on a COM port; nothing is dialled, so its host
    // positions need no phone number.
    bool IsDirectLine() const { return ConnType == 5; }

    // The fields of connection_fields.h; the texts hold their maximum length
    // plus the terminating zero.
#define KORVANT_DECLARE_COMMON(member, wire, ...) app::wire::type member{};
    KORVANT_COMMON_FIELDS(KORVANT_DECLARE_COMMON)
#undef KORVANT_DECLARE_COMMON
    void (*OnChanged)() = nullptr;  // called after every edit; the settings save
};

#define KORVANT_DECLARE_NOTHING(...)
#define KORVANT_DECLARE_OWN(member, wire, ...) app::wire::type member{};

class TDialup_Connection : public TConnectionTemplate {
  public:
    TDialup_Connection(const char* name, int32_t type);
    int32_t Edit(int32_t mode) override;
    uint8_t WriteTo(TStream& stream) override;
    uint8_t ReadFrom(TStream& stream, uint16_t version) override;

    KORVANT_DIALUP_FIELDS(KORVANT_DECLARE_NOTHING, KORVANT_DECLARE_OWN, KORVANT_DECLARE_NOTHING)
};

class TIP_Connection : public TConnectionTemplate {
  public:
    TIP_Connection(const char* name, int32_t type);
    int32_t Edit(int32_t mode) override;
    uint8_t WriteTo(TStream& stream) override;
    uint8_t ReadFrom(TStream& stream, uint16_t version) override;

    KORVANT_IP_FIELDS(KORVANT_DECLARE_NOTHING, KORVANT_DECLARE_OWN, KORVANT_DECLARE_NOTHING)
};

class TPPP_Connection : public TConnectionTemplate {
  public:
    TPPP_Connection(const char* name, int32_t type);
    int32_t Edit(int32_t mode) override;
    uint8_t WriteTo(TStream& stream) override;
    uint8_t ReadFrom(TStream& stream, uint16_t version) override;

    KORVANT_PPP_FIELDS(KORVANT_DECLARE_NOTHING, KORVANT_DECLARE_OWN, KORVANT_DECLARE_NOTHING)
};

#undef KORVANT_DECLARE_NOTHING
#undef KORVANT_DECLARE_OWN

}  // namespace ConnEditors

namespace app {

using ConnEditors::TConnectionTemplate;

enum class ConnClass { None, Dialup, IP, PPP };

// The class of a type number: dial-up up to 11 (0 included), IP 13 ... 15,
// PPP from 17; none for 12, 16 and negative numbers.
ConnClass connection_class(int32_t type);
// The class of an object (none for null).
ConnClass connection_class_of(const TConnectionTemplate* connection);
// The catalogue message of a type's default name; 0 when the type has none
// (a type without class, or a PPP type above 20).
uint16_t connection_name_message(int32_t type);

// A new object of the type's class with every default and the given name,
// OnChanged unset; null for a type without class.
TConnectionTemplate* connection_make(int32_t type, const char* name);

// A new connection of the type's class with every default, the type's default
// name and OnChanged = settings_save; null for a type without class. The
// caller puts it into connection_list.
TConnectionTemplate* connection_create(int32_t type);

inline constexpr int kMaxConnections = 12;

// The field that holds the type number in every class's record.
inline constexpr Field kTypeField = Field::ConnType;

// A field in memory: its address and its size in bytes (for a text, the
// maximum length plus the terminating zero).
struct FieldRef {
    void* address = nullptr;
    unsigned size = 0;
};

template <class T>
FieldRef field_ref(T& member) {
    return FieldRef{&member, sizeof member};
}

// One row of a class's table (connection_fields.h), as the stream code, the
// editors and the settings tool use it.
struct FieldRow {
    Field field;
    const char* name;
    WireKind wire;
    uint16_t since;   // the first settings version holding the field
    Values values;    // numbers: what the entries can leave; texts: Any()
    unsigned length;  // texts: the longest text
    bool digits;      // texts of digits only
    FieldRef (*ref)(TConnectionTemplate&);
};

namespace field_rows {

#define KORVANT_COMMON_ROW(member, wire, def, values) \
    FieldRow{Field::member, #member,                  \
             wire::kind,    1,                        \
             values,        wire::length,             \
             wire::digits,  [](TConnectionTemplate& c) { return field_ref(c.member); }},
inline constexpr FieldRow kCommon[] = {KORVANT_COMMON_FIELDS(KORVANT_COMMON_ROW)};
#undef KORVANT_COMMON_ROW

// A common field's row with the version the class's record holds it from.
constexpr FieldRow common(Field field, uint16_t since) {
    for (FieldRow row : kCommon)
        if (row.field == field) {
            row.since = since;
            return row;
        }
    throw "not a common field";  // never reached: a compile-time error
}

#define KORVANT_RECORD_COMMON(member, since) common(Field::member, since),
#define KORVANT_RECORD_NOTHING(...)
#define KORVANT_RECORD_OWN(cls, member, wire, since, def, values) \
    FieldRow{Field::member,                                       \
             #member,                                             \
             wire::kind,                                          \
             since,                                               \
             values,                                              \
             wire::length,                                        \
             wire::digits,                                        \
             [](TConnectionTemplate& c) { return field_ref(static_cast<cls&>(c).member); }},
#define KORVANT_RECORD_OWN_DIALUP(...) \
    KORVANT_RECORD_OWN(ConnEditors::TDialup_Connection, __VA_ARGS__)
#define KORVANT_RECORD_OWN_IP(...) KORVANT_RECORD_OWN(ConnEditors::TIP_Connection, __VA_ARGS__)
#define KORVANT_RECORD_OWN_PPP(...) KORVANT_RECORD_OWN(ConnEditors::TPPP_Connection, __VA_ARGS__)
inline constexpr FieldRow kDialup[] = {KORVANT_DIALUP_FIELDS(
    KORVANT_RECORD_COMMON, KORVANT_RECORD_OWN_DIALUP, KORVANT_RECORD_NOTHING)};
inline constexpr FieldRow kIP[] = {
    KORVANT_IP_FIELDS(KORVANT_RECORD_COMMON, KORVANT_RECORD_OWN_IP, KORVANT_RECORD_NOTHING)};
inline constexpr FieldRow kPPP[] = {
    KORVANT_PPP_FIELDS(KORVANT_RECORD_COMMON, KORVANT_RECORD_OWN_PPP, KORVANT_RECORD_NOTHING)};
#undef KORVANT_RECORD_COMMON
#undef KORVANT_RECORD_NOTHING
#undef KORVANT_RECORD_OWN
#undef KORVANT_RECORD_OWN_DIALUP
#undef KORVANT_RECORD_OWN_IP
#undef KORVANT_RECORD_OWN_PPP

}  // namespace field_rows

// A class's record: its fields in stream order. Empty for no class.
constexpr std::span<const FieldRow> connection_record(ConnClass c) {
    switch (c) {
        case ConnClass::Dialup:
            return field_rows::kDialup;
        case ConnClass::IP:
            return field_rows::kIP;
        case ConnClass::PPP:
            return field_rows::kPPP;
        case ConnClass::None:
            break;
    }
    return {};
}

// The row of a field in a class's record, or else among the fields every
// connection has, by value: a row of Field::None when the class has no such
// field. (By value, so that checks at compile time compare no pointers.)
constexpr FieldRow connection_field_info(ConnClass c, Field field) {
    for (const FieldRow& row : connection_record(c))
        if (row.field == field) return row;
    if (c != ConnClass::None)
        for (const FieldRow& row : field_rows::kCommon)
            if (row.field == field) return row;
    return FieldRow{Field::None, "", WireKind::Byte, 0, Values{}, 0, false, nullptr};
}

// The same row in its table; null when the class has no such field.
constexpr const FieldRow* connection_field_row(ConnClass c, Field field) {
    for (const FieldRow& row : connection_record(c))
        if (row.field == field) return &row;
    if (c == ConnClass::None) return nullptr;
    for (const FieldRow& row : field_rows::kCommon)
        if (row.field == field) return &row;
    return nullptr;
}

// The field of a connection; empty when its class has no such field.
FieldRef connection_field(TConnectionTemplate* connection, Field field);

// The connections in slots 0 ... count - 1, in the order they were added or
// loaded. The list owns them: a connection is deleted when it leaves the list.
struct ConnectionList {
    TConnectionTemplate* slots[kMaxConnections] = {};
    int32_t count = 0;
    ~ConnectionList();
};
extern ConnectionList connection_list;

// Puts the connection into slot count. A full list refuses it (false; the
// caller keeps it); callers check the limit first.
bool connection_list_add(TConnectionTemplate* connection);
// Its slot, or -1 when it is not in the list.
int32_t connection_list_index_of(const TConnectionTemplate* connection);
// Deletes the connection in the slot and moves the later ones down; a slot
// outside the list does nothing.
void connection_list_remove_at(int32_t slot);

}  // namespace app
