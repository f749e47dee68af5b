// Readable test texts: UTF-8 Russian turned into the display's DOS-866 bytes.
#pragma once

#include <string>

#include "display_coding.h"

namespace testing_support {

// Cyrillic letters (and Ё, ё) become their DOS-866 bytes; ASCII stays;
// anything else becomes '?'.
inline std::string dos(const std::string& utf8) {
    return mirtel::coding::utf8_to_dos(utf8);
}

}  // namespace testing_support
