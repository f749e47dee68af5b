/*
 * Checks the address the front-end listens on and decides whether a request carries the access
 * token. At start the front-end calls parse_address, then valid_token on a user's token or
 * random_token for a new one. Later query_value or cookie_value cuts a request's token out through
 * pair_value, and same_token judges it. The functions share no state; failure shows as false or an
 * empty string.
 */
#include "web_access.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pw::web {

bool parse_address(const std::string& text, Address* out, std::string* why) {
    // The last colon splits the text: "localhost:8128" gives "localhost" and "8128"; an empty half
    // is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *why = "\"" + text + "\" is not HOST:PORT";
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host == "localhost") host = "127.0.0.1";
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) {
        *why = "\"" + host + "\" is not an IPv4 address";
        return false;
    }
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9' || value > 65535) {
            // Marks a bad port; stopping here also keeps a long run of digits from overflowing
            // value.
            value = 65536;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The length test catches padded ports such as "000080", whose value of 80 would pass.
    if (value > 65535 || port.size() > 5) {
        *why = "\"" + port + "\" is not a port number (0 ... 65535)";
        return false;
    }
    out->host = host;
    out->port = value;
    return true;
}

std::string random_token() {
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, so the loop fetches the rest.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return "";
        }
        got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool valid_token(const std::string& token) {
    if (token.size() < 16 || token.size() > 128) return false;
    for (char c : token) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string cookie_name(unsigned port) {
    return "mirtel-token-" + std::to_string(port);
}

bool same_token(const std::string& given, const std::string& token) {
    // An absent token arrives as an empty string, which must not match even an empty token.
    if (given.size() != token.size() || token.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

namespace {

// The value after "name=" in a list of pairs split by `separator`, blanks
// before a name skipped.
std::string pair_value(const char* list, const std::string& name, char separator) {
    if (!list) return "";
    const char* p = list;
    while (*p) {
        while (*p == ' ' || *p == separator) ++p;
        const char* end = std::strchr(p, separator);
        if (!end) end = p + std::strlen(p);
        const char* eq =
            static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
        // Lengths must agree first, so "tok=1" does not match the name "token".
        if (eq && static_cast<size_t>(eq - p) == name.size() &&
            std::memcmp(p, name.data(), name.size()) == 0)
            return std::string(eq + 1, end);
        p = end;
    }
    return "";
}

}  // namespace

std::string query_value(const char* query, const char* name) {
    return pair_value(query, name, '&');
}

std::string cookie_value(const char* header, const std::string& name) {
    return pair_value(header, name, ';');
}

bool same_origin(const char* origin, const char* host) {
    if (!origin || !host || !*host) return false;
    // The whole text must match, so a page from another port of the same host is refused.
    return std::string(origin) == std::string("http://") + host;
}

}  // namespace pw::web
