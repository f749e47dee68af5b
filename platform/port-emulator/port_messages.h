// The messages of a virtual serial port, as the library and a port emulator
// program exchange them over the port's socket pair (SOCK_SEQPACKET). Every
// packet carries whole records of 12 bytes, three little-endian 32-bit
// fields: the message, its first and its second parameter.
//
//   message      direction                first            second
//   0x401 connect  program -> library       program's id     0
//   0x402 byte     program -> library       port number      the byte (low 8 bits used)
//   0x402 byte     library -> program       port number      the byte, sign-extended
//
// The program sends the connect record first, within 5 s of its start.
#pragma once

#include <cstdint>

namespace port_messages {

constexpr uint32_t kUserFirst = 0x400;
constexpr uint32_t kUserLast = 0x7FFF;
constexpr uint32_t kConnect = 0x401;
constexpr uint32_t kByte = 0x402;

constexpr unsigned kRecordBytes = 12;

struct Record {
    uint32_t message = 0;
    uint32_t first = 0;
    int32_t second = 0;
};

inline void encode(const Record& r, unsigned char out[kRecordBytes]) {
    const uint32_t fields[3] = {r.message, r.first, static_cast<uint32_t>(r.second)};
    for (int f = 0; f < 3; ++f)
        for (int b = 0; b < 4; ++b) out[4 * f + b] = static_cast<unsigned char>(fields[f] >> 8 * b);
}

inline Record decode(const unsigned char in[kRecordBytes]) {
    uint32_t fields[3];
    for (int f = 0; f < 3; ++f) {
        fields[f] = 0;
        for (int b = 0; b < 4; ++b) fields[f] |= uint32_t{in[4 * f + b]} << 8 * b;
    }
    return {fields[0], fields[1], static_cast<int32_t>(fields[2])};
}

}  // namespace port_messages
