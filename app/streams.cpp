/*
 * Carries single values and strings over the two virtual calls Write and Read, which the file
 * stream maps to the terminal's file calls. A string is its 16-bit count, then its bytes, so
 * reader and writer must go through the same values in the same order.
 */
#include "streams.h"

#include <bit>
#include <cstring>

#include "ranvik.h"

namespace ConnEditors {

// Single values go to the stream as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the stream format is little-endian");

uint8_t TStream::WriteWord(int32_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return Write(bytes, 2);
}

uint8_t TStream::ReadWord(int32_t& destination) {
    uint8_t bytes[2] = {0, 0};
    uint8_t ok = Read(bytes, 2);
    destination = bytes[0] | (bytes[1] << 8);
    return ok;
}

uint8_t TStream::WriteString(const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    // A longer text is cut, not refused: 70000 would otherwise be stored as 4464 in the 16-bit
    // count.
    if (length > 0xFFFF) length = 0xFFFF;
    const uint8_t bytes[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    if (!Write(bytes, 2)) return 0;
    return length == 0 ? 1 : Write(text, static_cast<uint32_t>(length));
}

uint8_t TStream::ReadString(char* destination, uint16_t max_length) {
    int32_t length = 0;
    if (!ReadWord(length)) {
        destination[0] = 0;
        return 0;
    }
    const uint32_t kept = length < max_length ? static_cast<uint32_t>(length) : max_length;
    // Terminated before the read, so a failed read can't leave the field open. The field needs
    // max_length + 1 bytes.
    destination[kept] = 0;
    if (kept > 0 && !Read(destination, kept)) return 0;
    // The bytes beyond the field are read and dropped.
    char scratch[256];
    // With 600 stored bytes and a field of 32, rest is 568 and goes in steps of 256, 256 and 56.
    for (uint32_t rest = static_cast<uint32_t>(length) - kept; rest > 0;) {
        uint32_t step = rest < sizeof scratch ? rest : sizeof scratch;
        if (!Read(scratch, step)) return 0;
        rest -= step;
    }
    return 1;
}

TFileStream::~TFileStream() {
    if (Handle >= 0) QLV_Close(Handle);
}

uint8_t TFileStream::Write(const void* buffer, uint32_t count) {
    // A greater count would turn negative in the cast to int.
    if (count > 0x7FFFFFFF) return 0;
    return QLV_Write(Handle, buffer, static_cast<int>(count)) == 0 ? 1 : 0;
}

uint8_t TFileStream::Read(void* buffer, uint32_t count) {
    if (count > 0x7FFFFFFF) return 0;
    return QLV_Read(Handle, buffer, static_cast<int>(count)) == static_cast<int>(count) ? 1 : 0;
}

}  // namespace ConnEditors
