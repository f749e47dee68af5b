// Reading an ini file as the terminal's start-up settings are read: sections
// and keys match without regard to case, a missing file, section or key gives
// the default.
#pragma once

#include <string>

namespace app {

// The value as written (blanks around it and one pair of enclosing quotes
// removed), cut to size - 1 bytes; the default when the key is absent.
std::string profile_string(const char* section, const char* key, const char* fallback,
                           unsigned size, const char* path);
// The same, whole: for a text that is cut by characters once it is decoded.
std::string profile_text(const char* section, const char* key, const char* fallback,
                         const char* path);
// The value's leading decimal number (with an optional sign); 0 when it has
// none; the default when the key is absent.
int profile_int(const char* section, const char* key, int fallback, const char* path);

}  // namespace app
