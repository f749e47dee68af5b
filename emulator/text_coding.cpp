// The display's text coding: the coding flag, the conversions between
// Windows-1251 and DOS-866, the display translation table, which bytes are
// diacritic signs, and where a letter's glyph sits in the font tables.
#include <cstddef>

#include "display_coding.h"
#include "mirtel.h"
#include "text.h"

namespace mirtel {
namespace {

int g_coding = 0;

}  // namespace

int text_coding() {
    return g_coding;
}
void set_text_coding(int dos866) {
    g_coding = dos866 ? 1 : 0;
}

uint8_t WinToDisplayCode(uint8_t b) {
    return g_coding ? coding::win_to_dos(b) : b;
}

uint8_t DisplayToWinCode(uint8_t b) {
    return g_coding ? coding::dos_to_win(b) : b;
}

bool is_sign(uint8_t b) {
    return g_coding ? coding::is_sign_dos(b) : coding::is_sign_win(b);
}

unsigned glyph_index(uint8_t c) {
    // A sign byte has no glyph of its own and is never looked up.
    return coding::glyph_index(g_coding ? c : coding::win_to_dos_display(c));
}

}  // namespace mirtel

extern "C" {

int IsDiakritSign(unsigned char byte) {
    return mirtel::is_sign(byte) ? 1 : 0;
}

unsigned char* xlat_win2dos(unsigned char* buffer, unsigned length) {
    if (!buffer) return buffer;
    for (unsigned i = 0; i < length; ++i) buffer[i] = mirtel::coding::win_to_dos_display(buffer[i]);
    return buffer + length;
}

}  // extern "C"
