// Who may use the web front-end: the address it listens on, the token a
// browser must show (once in the address, then as a cookie), and the checks a
// request and a WebSocket must pass.
#pragma once

#include <cstddef>
#include <string>

namespace pw::web {

struct Address {
    std::string host;   // an IPv4 address
    unsigned port = 0;  // 0: any free port
};

constexpr const char* kDefaultAddress = "127.0.0.1:8128";

// "HOST:PORT" with HOST an IPv4 address or "localhost"; false with the reason.
bool parse_address(const std::string& text, Address* out, std::string* why);

// 128 bits from the system's random source as 32 hexadecimal digits; empty
// when the source cannot be read.
std::string random_token();
// A token a user sets: 16 to 128 letters, digits, '-' or '_' (so that it
// needs no quoting in an address or a cookie).
bool valid_token(const std::string& token);

// The cookie that carries the token, named by the port so that two
// terminals on one machine keep a cookie each.
std::string cookie_name(unsigned port);

// Whether `given` is the token, compared in a time that does not depend on
// where they differ.
bool same_token(const std::string& given, const std::string& token);

// The value of `name` in a query string ("a=1&b=2") or a Cookie header
// ("a=1; b=2"); empty when absent.
std::string query_value(const char* query, const char* name);
std::string cookie_value(const char* header, const std::string& name);

// A WebSocket comes from the page's own origin: its Origin is the scheme
// and the Host the browser asked for.
bool same_origin(const char* origin, const char* host);

// Headers every response carries: the page may load nothing but its own
// files and connect nowhere but back here; no caching of the token-guarded
// page; no referrer that could carry the token elsewhere.
constexpr const char* kSecurityHeaders =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
    "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cache-Control: no-store\r\n";

}  // namespace pw::web
