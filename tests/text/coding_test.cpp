// The display coding header against the system's iconv as an outside
// reference: the letters of both code pages and the characters of the glyphs.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "display_coding.h"

namespace {

namespace coding = mirtel::coding;

// One byte through iconv; 0 when iconv has no such character.
char32_t iconv_char(uint8_t byte, const char* from) {
    // UTF-32LE names its byte order, so iconv writes no byte order mark and one character fills
    // exactly the four bytes joined below.
    iconv_t cd = iconv_open("UTF-32LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    return ok ? char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24) : 0;
}

// The letters А to я run without a gap from 0x410 to 0x44F; Ё and ё lie outside that run and need
// their own tests.
bool cyrillic_letter(char32_t u) {
    return (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

TEST(Coding, LettersConvertBetweenTheCodePagesAsIconvHasThem) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        const char32_t win = iconv_char(static_cast<uint8_t>(b), "CP1251");
        // Ё and ё are left out along with the non-letters, which leaves 64 bytes to compare.
        if (!cyrillic_letter(win) || win == 0x0401 || win == 0x0451) continue;
        const uint8_t dos = coding::win_to_dos(static_cast<uint8_t>(b));
        EXPECT_EQ(iconv_char(dos, "CP866"), win) << std::hex << b;
        EXPECT_EQ(coding::dos_to_win(dos), b) << std::hex << b;
    }
    // The round trip must hold for all 256 bytes, so dos_to_win may not send two codes to the same
    // byte.
    for (unsigned b = 0; b <= 0xFF; ++b)
        EXPECT_EQ(coding::win_to_dos(coding::dos_to_win(static_cast<uint8_t>(b))), b);
}

TEST(Coding, EveryGlyphShowsTheCharacterOfItsCode) {
    for (unsigned i = 0; i < coding::kGlyphCount; ++i) {
        const uint8_t code = coding::glyph_code(i);
        EXPECT_EQ(coding::glyph_index(code), i);
        // iconv takes 0x7F for the control character DEL, but the glyph at this code is a picture,
        // so it is checked by hand.
        if (code == 0x7F) {
            EXPECT_EQ(coding::dos_to_unicode(code), U'\u2302');  // the DOS house sign
            continue;
        }
        const char32_t u = iconv_char(code, "CP866");
        EXPECT_EQ(coding::dos_to_unicode(code), u) << std::hex << unsigned(code);
        EXPECT_EQ(coding::unicode_to_dos(u), code) << std::hex << unsigned(code);
    }
    EXPECT_EQ(coding::glyph_index(0x0A), coding::glyph_index('@'));
    // Ё, Ж and ё become 0xF0, 0xA6 and 0xF1; the numero sign comes back as a question mark.
    EXPECT_EQ(coding::utf8_to_dos("Ёж, ё! №"), "\xF0\xA6, \xF1! ?");
}

}  // namespace
