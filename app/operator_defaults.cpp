#include "operator_defaults.h"

#include <iconv.h>

#include <cstdio>
#include <string>

#include "profile.h"

namespace app {

char operator_apn[32] = "internet";
char operator_account[31] = "gsm";

namespace {

// Terminal.ini is written in UTF-8; the connections hold the terminal's own
// DOS-866 characters. A value that is not UTF-8, or holds a character the
// terminal cannot show, gives the built-in value.
std::string terminal_text(const std::string& utf8, const char* fallback) {
    // ASCII is the same in both (the built-in values, say): no converter to load.
    bool ascii = true;
    for (unsigned char c : utf8) ascii = ascii && c < 0x80;
    if (ascii) return utf8;
    iconv_t cd = iconv_open("CP866", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return fallback;
    std::string in = utf8;
    std::string out(in.size() + 1, '\0');  // DOS-866 never takes more bytes than UTF-8
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return fallback;
    out.resize(out.size() - ol);
    return out;
}

// The key's whole value in the terminal's characters, one byte each: the
// caller cuts it to its field by characters, never inside a UTF-8 sequence.
std::string read_value(const char* key, const char* fallback, const char* ini_path) {
    return terminal_text(profile_text("Operator", key, fallback, ini_path), fallback);
}

}  // namespace

void operator_defaults_read(const char* ini_path) {
    std::string apn = read_value("Apn", kDefaultApn, ini_path);
    std::string account = read_value("Account", kDefaultAccount, ini_path);
    std::snprintf(operator_apn, sizeof operator_apn, "%s", apn.c_str());
    std::snprintf(operator_account, sizeof operator_account, "%s", account.c_str());
}

}  // namespace app
