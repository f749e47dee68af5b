// Conversions through the system's iconv, as the tests' reference.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>

namespace catalogue_test {

// text converted from one code page to another; nothing when iconv refuses.
inline std::optional<std::string> convert(const std::string& text, const char* from,
                                          const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = text;
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

// A readable UTF-8 text as the DOS-866 bytes a look-up hands back.
inline std::string dos(const std::string& utf8) {
    return convert(utf8, "UTF-8", "CP866").value();
}

}  // namespace catalogue_test
