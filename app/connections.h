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

    // Types 7 ... 10: the terminal waits for a call.
    bool IsIncoming() const { return ConnType >= 7 && ConnType <= 10; }

    uint8_t AuxCount = 2;              // kept for the communication software
    uint8_t Attempts = 2;              // 1 ... 10
    uint16_t SimRegAttempts = 6;       // 1 ... 9999
    uint16_t SimRegTimeout = 10;       // minutes, 1 ... 1440
    int32_t Interface = 2;             // serial interface code
    int32_t BaudCode = 9;              // line speed code (see baud_of_code)
    int32_t Parity = 0;                // 0 none, 1 odd, 2 even
    int32_t StopBits = 1;              // 1 one, 3 two stop bits
    int32_t DataBits = 3;              // 0 five ... 3 eight data bits
    uint8_t Port = 1;                  // 0 ... 3
    uint16_t PacketSize = 126;         // 126 ... 2048
    uint16_t CallTimeout = 30;         // 1 ... 65000
    uint16_t CommandTimeout = 5;       // 1 ... 65000
    uint16_t ServerTimeout = 60;       // 1 ... 65000
    uint16_t ReserveHostTimeout = 60;  // minutes, 1 ... 1440
    uint32_t AllowedFrom = 0;          // seconds after midnight
    uint32_t AllowedTo = 86340;        // seconds after midnight (23:59)
    void (*OnChanged)() = nullptr;     // called after every edit; the settings save
    int32_t ConnType;                  // stored as 16 bits
    char Name[22] = {};                // up to 21 characters
    uint8_t SimChoice = 0;             // 0 no choice, 1 SIM card 1, 2 SIM card 2
};

class TDialup_Connection : public TConnectionTemplate {
  public:
    TDialup_Connection(const char* name, int32_t type);
    int32_t Edit(int32_t mode) override;
    uint8_t WriteTo(TStream& stream) override;
    uint8_t ReadFrom(TStream& stream, uint16_t version) override;

    char DialPrefix[33] = {};   // "ATD" for GSM types 3, 4, 9, 10, else "ATDP"
    char InitString1[33] = {};  // "ATZ"
    char InitString2[33] = {};  // "ATS0=0", empty for type 5
    char Pin[9] = {};           // SIM PIN, digits
};

class TIP_Connection : public TConnectionTemplate {
  public:
    TIP_Connection(const char* name, int32_t type);
    int32_t Edit(int32_t mode) override;
    uint8_t WriteTo(TStream& stream) override;
    uint8_t ReadFrom(TStream& stream, uint16_t version) override;

    char Apn[32] = {};       // the operator's access point name
    char Pin[9] = {};        // SIM PIN, digits
    char Login[32] = {};     // the operator word
    char Password[32] = {};  // the operator word
};

class TPPP_Connection : public TConnectionTemplate {
  public:
    TPPP_Connection(const char* name, int32_t type);
    int32_t Edit(int32_t mode) override;
    uint8_t WriteTo(TStream& stream) override;
    uint8_t ReadFrom(TStream& stream, uint16_t version) override;

    char User[31] = {};         // the operator word
    char Password[31] = {};     // the operator word
    char DialPrefix[32] = {};   // "ATDP"
    char InitString1[32] = {};  // "ATZ"
    char InitString2[32] = {};  // empty
};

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
// Baud rate of a line speed code (1 ... 15); 0 for other codes.
uint32_t baud_of_code(int32_t code);

// A new object of the type's class with every default and the given name,
// OnChanged unset; null for a type without class.
TConnectionTemplate* connection_make(int32_t type, const char* name);

// A new connection of the type's class with every default, the type's default
// name and OnChanged = settings_save; null for a type without class. The
// caller puts it into connection_list.
TConnectionTemplate* connection_create(int32_t type);

inline constexpr int kMaxConnections = 12;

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
