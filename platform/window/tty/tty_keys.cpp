/*
 * Turns raw terminal bytes into keys, one at a time, from the front of a small buffer. feed
 * appends bytes; next asks decode for the first key, drops the bytes it used and hands the key on.
 * decode sends sequences that begin with ESC to csi or ss3_key, and plain characters, with or
 * without an ESC before them, to character. A length of 0 means that more bytes are needed and
 * leaves the buffer as it is, so the caller feeds again or calls next with expired set.
 */
#include "tty_keys.h"

#include <cstring>

#include "virtual_keys.h"

namespace pw {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned kNone = vk::kNone;

// Printable ASCII by the key that types it on a US layout; `*` is the
// keypad star, the only star key of the terminal.
unsigned ascii_key(unsigned char c) {
    if (c >= '0' && c <= '9') return c;
    if (c >= 'A' && c <= 'Z') return c;
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    switch (c) {
        case ' ':
            return vk::kSpace;
        case '*':
            return vk::kMultiply;
        case '.':
        case '>':
            return vk::kOemPeriod;
        case ',':
        case '<':
            return vk::kOemComma;
        case '-':
        case '_':
            return vk::kOemMinus;
        case '=':
        case '+':
            return vk::kOemPlus;
        case ';':
        case ':':
            return vk::kOem1;
        case '/':
        case '?':
            return vk::kOem2;
        case '`':
        case '~':
            return vk::kOem3;
        case '[':
        case '{':
            return vk::kOem4;
        case '\\':
        case '|':
            return vk::kOem5;
        case ']':
        case '}':
            return vk::kOem6;
        case '\'':
        case '"':
            return vk::kOem7;
        case '!':
            return '1';
        case '@':
            return '2';
        case '#':
            return '3';
        case '$':
            return '4';
        case '%':
            return '5';
        case '^':
            return '6';
        case '&':
            return '7';
        case '(':
            return '9';
        case ')':
            return '0';
        default:
            return kNone;
    }
}

// Control bytes. Ctrl+Q and Ctrl+C close the window.
bool control_key(unsigned char c, TtyKey* out) {
    // Backspace, Tab, Return and the closing keys are matched before the Ctrl+letter range below,
    // which contains their codes: 0x08 is Backspace, not Ctrl+H.
    out->kind = TtyKey::Key;
    switch (c) {
        case 0x11:
        case 0x03:
            out->kind = TtyKey::Close;
            return true;
        case '\r':
        case '\n':
            out->vk = vk::kReturn;
            return true;
        case 0x7F:
        case 0x08:
            out->vk = vk::kBack;
            return true;
        case '\t':
            out->vk = vk::kTab;
            return true;
        case 0x00:
            out->vk = vk::kSpace;
            return true;
        default:
            break;
    }
    if (c >= 0x01 && c <= 0x1A) {
        // 0x01 is Ctrl+A, so 0x13 gives 'A' + 0x13 - 1 = 'S'. ch stays 0, as no character is
        // typed.
        out->vk = 'A' + c - 1;
        return true;
    }
    if (c < 0x20) {
        out->vk = kNone;
        return true;
    }
    return false;
}

// Cyrillic letters of the Russian layout by the key they sit on.
constexpr unsigned char kRussian[32] = {
    'F', 0xBC, 'D', 'U', 'L', 'T',  0xBA, 'P', 'B', 'Q', 'R',  'K', 'V', 'Y',  'J',  'G',
    'H', 'C',  'N', 'E', 'A', 0xDB, 'W',  'X', 'I', 'O', 0xDD, 'S', 'M', 0xDE, 0xBE, 'Z',
};

// Capitals and small letters are two blocks of 32 in the same order, so one table serves both:
// U+0444 gives index 0x14 and key 'A'. U+0401 and U+0451 lie outside the blocks and are tested
// apart.
unsigned unicode_key(uint32_t cp) {
    unsigned vk = kNone;
    if (cp >= 0x0410 && cp <= 0x042F) vk = kRussian[cp - 0x0410];
    if (cp >= 0x0430 && cp <= 0x044F) vk = kRussian[cp - 0x0430];
    if (cp == 0x0401 || cp == 0x0451) vk = pw::vk::kOem3;
    return vk;
}

// Length of a UTF-8 sequence from its first byte; 1 for a stray byte.
size_t utf8_length(unsigned char c) {
    // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
    // they count as stray, like continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

// One character (not ESC) at p: its length, 0 if incomplete.
size_t character(const unsigned char* p, size_t n, bool expired, TtyKey* out) {
    out->kind = TtyKey::Key;
    out->alt = false;
    if (control_key(p[0], out)) return 1;
    if (p[0] < 0x80) {
        out->vk = ascii_key(p[0]);
        out->ch = p[0];
        return 1;
    }
    size_t len = utf8_length(p[0]);
    size_t have = 1;
    while (have < len && have < n && (p[have] & 0xC0) == 0x80) ++have;
    if (have < len && have == n && !expired) return 0;
    if (have < len) {
        // Cut short by expiry or by a byte that is no continuation. The bytes so far become one
        // unknown key and the next byte stays: 0xD0 'a' gives an unknown key, then A.
        out->vk = kNone;
        return have;
    }
    // The mask strips the length bits of the first byte: for 0xD1 0x84, len is 2, 0xD1 & 0x1F =
    // 0x11, and (0x11 << 6) | 0x04 = 0x444.
    uint32_t cp = p[0] & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    out->vk = len == 1 ? kNone : unicode_key(cp);
    // C1 control codes (below U+00A0) and surrogates are not printable characters, so ch stays 0
    // for them; the key is still reported.
    if (len > 1 && cp >= 0xA0 && !(cp >= 0xD800 && cp <= 0xDFFF)) out->ch = cp;
    return len;
}

unsigned letter_key(unsigned char final) {
    switch (final) {
        case 'A':
            return vk::kUp;
        case 'B':
            return vk::kDown;
        case 'C':
            return vk::kRight;
        case 'D':
            return vk::kLeft;
        case 'E':
            return vk::kClear;  // keypad 5 without Num Lock
        case 'F':
            return vk::kEnd;
        case 'H':
            return vk::kHome;
        case 'P':
            return vk::kF1;
        case 'Q':
            return 0x71;
        case 'R':
            return 0x72;
        case 'S':
            return vk::kF4;
        case 'Z':
            return vk::kTab;  // Shift+Tab
        default:
            return kNone;
    }
}

// ESC O x: cursor keys in application mode, F1-F4, the keypad in
// application mode.
unsigned ss3_key(unsigned char final) {
    // Keypad digits are numbered from 0x60, apart from the main block's '0' to '9': 't' gives
    // 0x64, keypad 4.
    if (final >= 'p' && final <= 'y') return 0x60 + final - 'p';
    switch (final) {
        case 'M':
            return vk::kReturn;
        case 'j':
            return vk::kMultiply;
        case 'k':
            return vk::kAdd;
        case 'l':
            return vk::kSeparator;
        case 'm':
            return vk::kSubtract;
        case 'n':
            return vk::kDecimal;
        case 'o':
            return vk::kDivide;
        default:
            return letter_key(final);
    }
}

// ESC [ n ~
unsigned tilde_key(unsigned n) {
    // Home and End have two numbers each, as terminals differ. The function keys skip 16 and 22,
    // hence three ranges: 20 gives 0x75 + 3 = 0x78, F9.
    switch (n) {
        case 1:
        case 7:
            return vk::kHome;
        case 2:
            return vk::kInsert;
        case 3:
            return vk::kDelete;
        case 4:
        case 8:
            return vk::kEnd;
        case 5:
            return vk::kPrior;
        case 6:
            return vk::kNext;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return 0x70 + n - 11;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return 0x75 + n - 17;
        case 23:
        case 24:
            return 0x7A + n - 23;
        default:
            return kNone;
    }
}

// A CSI sequence after ESC [ at p: its length counted from p, 0 if
// incomplete, or SIZE_MAX if it is no sequence at all.
size_t csi(const unsigned char* p, size_t n, TtyKey* out, bool* report) {
    *report = true;
    // Linux console F1-F5: ESC [ [ A ... E
    if (n >= 1 && p[0] == '[') {
        if (n < 2) return 0;
        if (p[1] >= 'A' && p[1] <= 'E') {
            out->vk = 0x70 + p[1] - 'A';
            return 2;
        }
        return SIZE_MAX;
    }
    unsigned params[4] = {0, 0, 0, 0};
    size_t count = 0;
    bool private_marker = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            // Stops at five digits, so a long run of them cannot overflow; parameters after the
            // fourth are passed over.
            if (count <= 4 && params[count - 1] < 10000)
                params[count - 1] = params[count - 1] * 10 + (c - '0');
        } else if (c == ';') {
            // A leading semicolon means an empty first parameter, which stays 0; the digits that
            // follow belong to the second.
            count = count == 0 ? 2 : count + 1;
        } else if (c >= 0x3C && c <= 0x3F) {
            private_marker = true;  // replies and mouse reports, not keys
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediate bytes
        } else if (c >= 0x40 && c <= 0x7E) {
            // The whole sequence is still used up, or its tail would be read as typed keys.
            if (private_marker) {
                *report = false;
                return i + 1;
            }
            unsigned modifier = count >= 2 ? params[1] : 0;
            // The modifier is one more than a bit mask in which 2 is Alt: ESC [ 1 ; 3 A has (3 -
            // 1) & 2 = 2, so Alt+Up, while 5 (Ctrl) gives 0. Without the test for 2 or more, a
            // missing modifier of 0 would wrap round and read as Alt.
            out->alt = modifier >= 2 && ((modifier - 1) & 2);
            out->vk = c == '~' ? tilde_key(params[0]) : letter_key(c);
            // Focus reports are no keys.
            if (c == 'I' || c == 'O') *report = false;
            return i + 1;
        } else {
            return SIZE_MAX;
        }
    }
    return 0;
}

}  // namespace

// A result below count means the buffer is full: the caller has to offer the rest again once next
// has made room.
size_t TtyKeyDecoder::feed(const char* bytes, size_t count) {
    size_t n = count < kSize - length_ ? count : kSize - length_;
    std::memcpy(buffer_ + length_, bytes, n);
    length_ += n;
    return n;
}

void TtyKeyDecoder::drop(size_t count) {
    if (count > length_) count = length_;
    std::memmove(buffer_, buffer_ + count, length_ - count);
    length_ -= count;
}

bool TtyKeyDecoder::next(TtyKey* out, bool expired) {
    while (length_ > 0) {
        TtyKey key;
        size_t used = decode(&key, expired);
        if (used == 0) return false;
        drop(used);
        // csi's unreported sequences, such as focus reports, arrive here with vk 0. Close has vk 0
        // as well, so the kind must be tested too.
        if (key.vk == 0 && key.kind == TtyKey::Key) continue;  // nothing to report
        *out = key;
        return true;
    }
    return false;
}

size_t TtyKeyDecoder::decode(TtyKey* out, bool expired) const {
    const unsigned char* p = buffer_;
    size_t n = length_;
    *out = TtyKey{};
    if (p[0] != kEsc) return character(p, n, expired, out);
    if (n == 1) {
        if (!expired) return 0;
        out->vk = vk::kEscape;
        return 1;
    }
    if (p[1] == '[' || p[1] == 'O') {
        size_t used;
        bool report = true;
        if (p[1] == '[') {
            used = csi(p + 2, n - 2, out, &report);
        } else if (n >= 3) {
            out->vk = ss3_key(p[2]);
            used = 1;
        } else {
            used = 0;
        }
        if (used != 0 && used != SIZE_MAX) {
            if (!report) out->vk = 0;
            return used + 2;
        }
        // Once time has run out, or if the bytes form no sequence, just two bytes are used and the
        // rest are decoded afresh: ESC [ 1 gives Alt+[ and then 1.
        if (used == 0 && !expired) return 0;
        // No sequence after all: Alt with [ or O.
        out->vk = ascii_key(p[1]);
        out->alt = true;
        return 2;
    }
    if (p[1] == kEsc) {
        // The first ESC is the Esc key; the second stays in the buffer, as it may start a sequence
        // of its own.
        out->vk = vk::kEscape;
        return 1;
    }
    size_t used = character(p + 1, n - 1, expired, out);
    if (used == 0) return 0;
    // Set after the call, as character clears alt. A closing byte after ESC stays a plain Close.
    out->alt = out->kind == TtyKey::Key;
    return used + 1;
}

}  // namespace pw
