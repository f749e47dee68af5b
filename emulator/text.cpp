// Placeholder until the text output and fonts are built.
#include "text.h"

#include "mirtel.h"

namespace mirtel {
namespace {
int g_coding = 0;
}
int text_coding() { return g_coding; }
void set_text_coding(int dos866) { g_coding = dos866 ? 1 : 0; }
}  // namespace mirtel

extern "C" {
void display_mid(const char*, unsigned char, unsigned char, unsigned char) {}
void display_uni(const char*, const char*) {}
void display_small(const char*, unsigned char, unsigned char, unsigned char) {}
void display_small_2(const char*, unsigned char, unsigned char, unsigned char) {}
void display_tiny(const char*, unsigned char, unsigned char, unsigned char) {}
int IsDiakritSign(unsigned char) { return 0; }
void strcentr(const char*, char*) {}
unsigned char* xlat_win2dos(unsigned char* buffer, unsigned length) { return buffer + length; }
}
