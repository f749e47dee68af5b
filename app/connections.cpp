/*
 * Creates the connection records, moves them to and from a stream and keeps them in one global
 * list. A type number selects one of three classes through connection_class, and connection_make
 * calls the constructor that fills in that class's defaults. WriteTo and ReadFrom of a class pass
 * the same fields in the same order, which is the stored format itself. A connection taken by
 * connection_list_add belongs to the list, which deletes it on removal or when the list is
 * destroyed.
 */
#include "connections.h"

#include <cstdio>
#include <cstring>

#include "operator_defaults.h"

namespace ConnEditors {
namespace {

// The array size is deduced from the field, so a longer text is cut to N - 1 characters and still
// ends in zero.
template <size_t N>
void set_text(char (&field)[N], const char* text) {
    // The text goes through "%s" so that a percent sign in it is copied and not taken as a format.
    std::snprintf(field, N, "%s", text);
}

// Fields shared by the dial-up and IP records after their own texts: the
// SIM and reserve-host values from version 2, the SIM choice from version 7.
uint8_t read_sim_fields(TStream& s, TConnectionTemplate& c, uint16_t version) {
    // A version 1 record ends before these fields: nothing is read, the members keep their values
    // and the read counts as successful.
    if (version < 2) return 1;
    if (!s.ReadValue(c.SimRegTimeout) || !s.ReadValue(c.SimRegAttempts) ||
        !s.ReadValue(c.ReserveHostTimeout))
        return 0;
    return version < 7 ? 1 : s.ReadValue(c.SimChoice);
}

// Writes all four values without a version argument, so the result reads back in full only as
// version 7 or later.
uint8_t write_sim_fields(TStream& s, const TConnectionTemplate& c) {
    return s.WriteValue(c.SimRegTimeout) && s.WriteValue(c.SimRegAttempts) &&
           s.WriteValue(c.ReserveHostTimeout) && s.WriteValue(c.SimChoice);
}

}  // namespace

TConnectionTemplate::TConnectionTemplate(const char* name, int32_t type) : ConnType(type) {
    // A null name becomes an empty one, since "%s" needs a valid string.
    set_text(Name, name ? name : "");
}

TDialup_Connection::TDialup_Connection(const char* name, int32_t type)
    : TConnectionTemplate(name, type) {
    Port = (type == 1 || type == 7) ? 0 : 1;
    PacketSize = 126;
    ServerTimeout = 60;
    // Types 3, 4, 9 and 10 dial with plain "ATD"; the other types get "ATDP", the Hayes command
    // for pulse dialling.
    const bool gsm = type == 3 || type == 4 || type == 9 || type == 10;
    set_text(DialPrefix, gsm ? "ATD" : "ATDP");
    set_text(InitString1, "ATZ");
    // "ATS0=0" turns off automatic answering on a Hayes modem; type 5 goes without a second
    // string.
    set_text(InitString2, type == 5 ? "" : "ATS0=0");
    Pin[0] = 0;
}

// The && chain stops at the first failed write, leaving an incomplete record in the stream. A
// field added or moved here needs the same change in ReadFrom, with a version check if older
// records must still load.
uint8_t TDialup_Connection::WriteTo(TStream& s) {
    return s.WriteWord(ConnType) && s.WriteString(Name) && s.WriteValue(Port) &&
           s.WriteString(DialPrefix) && s.WriteString(InitString1) && s.WriteString(InitString2) &&
           s.WriteValue(AuxCount) && s.WriteValue(Attempts) && s.WriteValue(CommandTimeout) &&
           s.WriteValue(ServerTimeout) && s.WriteValue(CallTimeout) && s.WriteValue(PacketSize) &&
           s.WriteWord(BaudCode) && s.WriteWord(DataBits) && s.WriteWord(Interface) &&
           s.WriteWord(Parity) && s.WriteWord(StopBits) && s.WriteString(Pin) &&
           s.WriteValue(AllowedFrom) && s.WriteValue(AllowedTo) && write_sim_fields(s, *this);
}

// The fields go straight into the object, so after a failure those already read keep their new
// values and the rest their old ones. ConnType too is replaced by the stored number.
uint8_t TDialup_Connection::ReadFrom(TStream& s, uint16_t version) {
    return s.ReadWord(ConnType) && s.ReadString(Name) && s.ReadValue(Port) &&
           s.ReadString(DialPrefix) && s.ReadString(InitString1) && s.ReadString(InitString2) &&
           s.ReadValue(AuxCount) && s.ReadValue(Attempts) && s.ReadValue(CommandTimeout) &&
           s.ReadValue(ServerTimeout) && s.ReadValue(CallTimeout) && s.ReadValue(PacketSize) &&
           s.ReadWord(BaudCode) && s.ReadWord(DataBits) && s.ReadWord(Interface) &&
           s.ReadWord(Parity) && s.ReadWord(StopBits) && s.ReadString(Pin) &&
           s.ReadValue(AllowedFrom) && s.ReadValue(AllowedTo) && read_sim_fields(s, *this, version);
}

TIP_Connection::TIP_Connection(const char* name, int32_t type) : TConnectionTemplate(name, type) {
    Port = 1;
    PacketSize = 1024;
    ServerTimeout = 30;
    set_text(Apn, app::operator_apn);
    Pin[0] = 0;
    set_text(Login, app::operator_account);
    set_text(Password, app::operator_account);
}

// The order differs from the dial-up record, for example AuxCount comes right after Port, so
// neither class can read the other's record.
uint8_t TIP_Connection::WriteTo(TStream& s) {
    return s.WriteWord(ConnType) && s.WriteString(Name) && s.WriteValue(Port) &&
           s.WriteValue(AuxCount) && s.WriteValue(Attempts) && s.WriteWord(BaudCode) &&
           s.WriteWord(DataBits) && s.WriteWord(Interface) && s.WriteWord(Parity) &&
           s.WriteWord(StopBits) && s.WriteValue(PacketSize) && s.WriteString(Apn) &&
           s.WriteString(Pin) && s.WriteString(Login) && s.WriteString(Password) &&
           s.WriteValue(CallTimeout) && s.WriteValue(CommandTimeout) &&
           s.WriteValue(ServerTimeout) && s.WriteValue(AllowedFrom) && s.WriteValue(AllowedTo) &&
           write_sim_fields(s, *this);
}

// The SIM fields come last, which lets a record of an older version simply end sooner.
uint8_t TIP_Connection::ReadFrom(TStream& s, uint16_t version) {
    return s.ReadWord(ConnType) && s.ReadString(Name) && s.ReadValue(Port) &&
           s.ReadValue(AuxCount) && s.ReadValue(Attempts) && s.ReadWord(BaudCode) &&
           s.ReadWord(DataBits) && s.ReadWord(Interface) && s.ReadWord(Parity) &&
           s.ReadWord(StopBits) && s.ReadValue(PacketSize) && s.ReadString(Apn) &&
           s.ReadString(Pin) && s.ReadString(Login) && s.ReadString(Password) &&
           s.ReadValue(CallTimeout) && s.ReadValue(CommandTimeout) && s.ReadValue(ServerTimeout) &&
           s.ReadValue(AllowedFrom) && s.ReadValue(AllowedTo) && read_sim_fields(s, *this, version);
}

TPPP_Connection::TPPP_Connection(const char* name, int32_t type) : TConnectionTemplate(name, type) {
    Port = 1;
    PacketSize = 2048;
    ServerTimeout = 30;
    set_text(User, app::operator_account);
    set_text(Password, app::operator_account);
    set_text(DialPrefix, "ATDP");
    set_text(InitString1, "ATZ");
    InitString2[0] = 0;
}

// The SIM values of the base class are not part of this record, so a PPP connection does not carry
// them through a save and load.
uint8_t TPPP_Connection::WriteTo(TStream& s) {
    return s.WriteWord(ConnType) && s.WriteString(Name) && s.WriteValue(Port) &&
           s.WriteWord(BaudCode) && s.WriteWord(DataBits) && s.WriteWord(Interface) &&
           s.WriteWord(Parity) && s.WriteWord(StopBits) && s.WriteValue(PacketSize) &&
           s.WriteString(User) && s.WriteString(Password) && s.WriteValue(CallTimeout) &&
           s.WriteValue(CommandTimeout) && s.WriteValue(ServerTimeout) &&
           s.WriteString(DialPrefix) && s.WriteString(InitString1) && s.WriteString(InitString2) &&
           s.WriteValue(AuxCount) && s.WriteValue(Attempts);
}

// The PPP record is the same in every version.
uint8_t TPPP_Connection::ReadFrom(TStream& s, uint16_t) {
    return s.ReadWord(ConnType) && s.ReadString(Name) && s.ReadValue(Port) &&
           s.ReadWord(BaudCode) && s.ReadWord(DataBits) && s.ReadWord(Interface) &&
           s.ReadWord(Parity) && s.ReadWord(StopBits) && s.ReadValue(PacketSize) &&
           s.ReadString(User) && s.ReadString(Password) && s.ReadValue(CallTimeout) &&
           s.ReadValue(CommandTimeout) && s.ReadValue(ServerTimeout) && s.ReadString(DialPrefix) &&
           s.ReadString(InitString1) && s.ReadString(InitString2) && s.ReadValue(AuxCount) &&
           s.ReadValue(Attempts);
}

}  // namespace ConnEditors

namespace app {

using namespace ConnEditors;

ConnectionList connection_list;

ConnectionList::~ConnectionList() {
    // The second bound keeps the loop inside the slots array whatever count says.
    for (int32_t i = 0; i < count && i < kMaxConnections; ++i) delete slots[i];
    count = 0;
}

// Types 0 to 11 are dial-up, 13 to 15 IP, and 17 upwards PPP; 12 and 16 belong to no class. There
// is no upper bound, so 21 still counts as PPP although connection_name_message has no name for
// it.
ConnClass connection_class(int32_t type) {
    if (type < 0 || type == 12 || type == 16) return ConnClass::None;
    if (type <= 11) return ConnClass::Dialup;
    if (type <= 15) return ConnClass::IP;
    return ConnClass::PPP;
}

// Goes by the object's real class and not by ConnType, which ReadFrom can overwrite. A null
// pointer fails every cast and gives None.
ConnClass connection_class_of(const TConnectionTemplate* c) {
    if (dynamic_cast<const TDialup_Connection*>(c)) return ConnClass::Dialup;
    if (dynamic_cast<const TIP_Connection*>(c)) return ConnClass::IP;
    if (dynamic_cast<const TPPP_Connection*>(c)) return ConnClass::PPP;
    return ConnClass::None;
}

uint16_t connection_name_message(int32_t type) {
    // Indexed by type. The zeros at 12 and 16 match the gaps in connection_class, and
    // connection_create takes 0 to mean that the name stays empty.
    static constexpr uint16_t kNames[21] = {1064, 1064, 1063, 1066, 1065, 1069, 1064,
                                            1078, 1079, 1080, 1081, 1064, 0,    1067,
                                            1068, 1000, 0,    1083, 1084, 1085, 1086};
    return type >= 0 && type <= 20 ? kNames[type] : 0;
}

uint32_t baud_of_code(int32_t code) {
    // The code is the index, and the rates do not rise throughout: code 9 is 9600 and 13 is
    // 187500, but 14 is 57600. A result of 0 means an unknown code.
    static constexpr uint32_t kBaud[16] = {0,    50,   75,    110,   300,   600,    1200,  2400,
                                           4800, 9600, 19200, 38400, 93750, 187500, 57600, 115200};
    return code >= 1 && code <= 15 ? kBaud[code] : 0;
}

// The caller owns the new object until connection_list_add accepts it. OnChanged is not set here;
// connection_create does that.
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

// Ownership passes to the list only when this returns true; after false the caller still has to
// delete the object. Add a connection once only, since each slot is deleted separately.
bool connection_list_add(TConnectionTemplate* connection) {
    if (!connection || connection_list.count >= kMaxConnections) return false;
    connection_list.slots[connection_list.count++] = connection;
    return true;
}

int32_t connection_list_index_of(const TConnectionTemplate* connection) {
    for (int32_t i = 0; i < connection_list.count; ++i)
        if (connection && connection_list.slots[i] == connection) return i;
    return -1;
}

// Deletes the object, so pointers to it kept elsewhere become invalid, and the indexes of later
// connections drop by one.
void connection_list_remove_at(int32_t slot) {
    ConnectionList& list = connection_list;
    if (slot < 0 || slot >= list.count) return;
    delete list.slots[slot];
    // Closes the gap and keeps the order: removing slot 1 of 4 moves slots 2 and 3 to 1 and 2.
    for (int32_t i = slot; i + 1 < list.count; ++i) list.slots[i] = list.slots[i + 1];
    // The last slot still repeats the pointer that was moved down, so it is cleared as the count
    // drops.
    list.slots[--list.count] = nullptr;
}

}  // namespace app
