// Bytes read from a terminal in raw mode to key-downs with the virtual-key
// numbers of the window system: control bytes, printable characters (UTF-8
// too), xterm and Linux console escape sequences, and Alt+key as an ESC
// prefix. A lone ESC is told apart from the start of a sequence by time: the
// caller says when the rest of a sequence is no longer expected.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pw {

struct TtyKey {
    enum Kind { Key, Close } kind = Key;
    unsigned vk = 0;   // Key: virtual-key number, 0xFF for a key without one
    bool alt = false;  // Key: arrives as a system key-down
    char32_t ch = 0;   // Key: the printable character typed (Unicode), 0 for none
};

class TtyKeyDecoder {
  public:
    // Appends bytes; returns how many fitted into the buffer.
    size_t feed(const char* bytes, size_t count);
    // The next key, if the buffer holds a whole one. With `expired`, a
    // sequence that is still incomplete is taken as it stands (a lone ESC is
    // the Esc key).
    bool next(TtyKey* out, bool expired);
    // Whether bytes wait for the rest of a sequence.
    bool pending() const { return length_ > 0; }

  private:
    // Length of the key at the start of the buffer, 0 if incomplete.
    size_t decode(TtyKey* out, bool expired) const;
    void drop(size_t count);

    static constexpr size_t kSize = 256;
    unsigned char buffer_[kSize] = {};
    size_t length_ = 0;
};

}  // namespace pw
