// Readable test texts: UTF-8 Russian turned into the display's DOS-866 bytes.
#pragma once

#include <string>

namespace testing_support {

// Cyrillic letters (and Ё, ё) become their DOS-866 bytes; ASCII stays.
inline std::string dos(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80 || i + 1 >= utf8.size()) {
            out += static_cast<char>(c);
            continue;
        }
        unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        if (code >= 0x410 && code <= 0x43F)
            out += static_cast<char>(0x80 + (code - 0x410));
        else if (code >= 0x440 && code <= 0x44F)
            out += static_cast<char>(0xE0 + (code - 0x440));
        else if (code == 0x401)
            out += static_cast<char>(0xF0);
        else if (code == 0x451)
            out += static_cast<char>(0xF1);
        else
            out += '?';
    }
    return out;
}

}  // namespace testing_support
