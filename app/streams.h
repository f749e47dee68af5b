// Byte streams through which a connection writes itself to the settings file
// and reads itself back. Values are little-endian; a string is a 16-bit byte
// count followed by the bytes, without a terminating zero. Every operation
// answers 1 on success and 0 on failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ConnEditors {

class TStream {
  public:
    virtual ~TStream() = default;
    // 1 when all count bytes were written.
    virtual uint8_t Write(const void* buffer, uint32_t count) = 0;
    // 1 only when exactly count bytes were read; a short read is a failure.
    virtual uint8_t Read(void* buffer, uint32_t count) = 0;

    // The low 16 bits of value.
    uint8_t WriteWord(int32_t value);
    // Two bytes, zero-extended into destination, also when the read fails
    // (then the bytes that arrived, or 0).
    uint8_t ReadWord(int32_t& destination);
    // The text's length in 16 bits, then its bytes; nothing more when the
    // length cannot be written.
    uint8_t WriteString(const char* text);
    // A string into a field of max_length characters and a terminating zero.
    // A stored text longer than the field is read whole, so that the next
    // values stay in step, and cut to the field; the result is 1 when all its
    // bytes were read. After a failed read the field is still terminated
    // within its bounds.
    uint8_t ReadString(char* destination, uint16_t max_length);
    template <size_t N>
    uint8_t ReadString(char (&destination)[N]) {
        static_assert(N >= 1 && N <= 65536);
        return ReadString(destination, static_cast<uint16_t>(N - 1));
    }

    // A single value of its own width (8, 16 or 32 bits).
    template <typename T>
    uint8_t WriteValue(const T& value) {
        return Write(&value, sizeof value);
    }
    template <typename T>
    uint8_t ReadValue(T& value) {
        return Read(&value, sizeof value);
    }
};

// A stream over a file of the terminal file API. The settings code opens the
// file and puts its handle here; the stream closes it when destroyed.
class TFileStream : public TStream {
  public:
    explicit TFileStream(int32_t handle = -1) : Handle(handle) {}
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    uint8_t Write(const void* buffer, uint32_t count) override;
    uint8_t Read(void* buffer, uint32_t count) override;

    int32_t Handle;  // -1 when no file is attached
};

}  // namespace ConnEditors
