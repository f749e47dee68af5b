// The settings tool's work on bytes and texts in memory, apart from files and
// arguments: a settings file as JSON (what the program would load, with the
// damage it meets), JSON as the bytes of a version-7 file, the checks between
// them, the differences of two settings and the JSON Schema of the format.
// The connections' fields, their names, forms and checks come from their
// tables (connection_fields.h), so the tool cannot drift from the program.
//
// Refusals are thrown as Refused inside the tool; every message is printable
// (control characters and bytes that are not UTF-8 escaped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace settings_tool {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

// Far above any real file (a settings file is under 64 KiB, its JSON under
// 1 MiB) and below what would strain the machine.
inline constexpr size_t kMaxInputBytes = 16u << 20;
// A real settings JSON nests five deep.
inline constexpr int kMaxDepth = 64;

struct Refused {
    std::string what;
};

// The text with control characters (C0, DEL, C1) and bytes that are not
// UTF-8 escaped, so that it can go to a terminal; quoted() adds quotes.
std::string printable(const std::string& text);
std::string quoted(const std::string& text);

// The operator's defaults of new IP and PPP connections, from the section
// "Operator" of an ini file (the built-in ones when it cannot be read), as
// the program takes them from its Terminal.ini.
void use_operator_defaults(const std::string& ini_path);

// JSON text parsed with the limits above: nesting, a key repeated in one
// object. Throws Refused.
Json parse_json(const std::string& text);

struct Dump {
    bool settings = false;        // false: not a settings file (why says why)
    std::string why;              // what makes it no settings file
    Json json;                    // what the program would load
    Json damage = Json::array();  // {"offset", "part", "what"} where it stops making sense
    std::string not_built;        // why building the JSON back would not give the file
    bool whole() const { return settings && damage.empty() && not_built.empty(); }
};

// A settings file's bytes as the program would load them. The JSON holds
// "damage" and "not_built" when there is any.
Dump dump_bytes(const Bytes& bytes);

// The bytes of a version-7 settings file from JSON. Throws Refused.
Bytes build_json(const Json& json);

// The fields that differ from a to b, one line each: "PATH: A -> B".
std::vector<std::string> diff_json(const Json& a, const Json& b);

// The JSON Schema of the format, made from the same tables and limits.
Json schema();

}  // namespace settings_tool
