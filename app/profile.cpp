/*
 * Looks up single keys in an ini file for the start-up settings. Each call opens, reads and scans
 * the file afresh, so nothing is kept between calls and a changed file is seen by the next one.
 * The public functions share one lookup, which keeps "absent" apart from "present but empty": only
 * an absent key gives the caller's default.
 */
#include "profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace app {
namespace {

constexpr size_t kLargestFile = 1 << 20;

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The file's text. Only a regular file is read: a FIFO or a device would
// block the start or never end; anything else counts as a missing file.
std::optional<std::string> read_regular_file(const char* path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer. The type is then
    // checked on the open descriptor, so the file tested is the file read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    // A longer file is cut at about 1 MB, not refused, and keys beyond that count as absent.
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < kLargestFile)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

std::optional<std::string> lookup(const char* section, const char* key, const char* path) {
    std::optional<std::string> text = read_regular_file(path);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    // Keys above the first section header belong to no section and are skipped.
    bool inside = false;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            // A header without its closing bracket takes the rest of the line as its name.
            size_t close = t.find(']');
            std::string name =
                trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inside = strcasecmp(name.c_str(), section) == 0;
            continue;
        }
        if (!inside) continue;
        // Splits at the first equals sign, so the value may contain more of them.
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (strcasecmp(trim(t.substr(0, eq)).c_str(), key) != 0) continue;
        std::string value = trim(t.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // survive, as trimming came first.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first match wins, even when the section or key is repeated further down.
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string profile_text(const char* section, const char* key, const char* fallback,
                         const char* path) {
    return lookup(section, key, path).value_or(fallback ? fallback : "");
}

std::string profile_string(const char* section, const char* key, const char* fallback,
                           unsigned size, const char* path) {
    std::string value = profile_text(section, key, fallback, path);
    // Must come before the next line, where size - 1 would wrap round for zero.
    if (size == 0) return "";
    if (value.size() > size - 1) value.resize(size - 1);
    return value;
}

int profile_int(const char* section, const char* key, int fallback, const char* path) {
    std::optional<std::string> value = lookup(section, key, path);
    if (!value) return fallback;
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long n = 0;
    // The cast is needed because isdigit is undefined for negative char values, which bytes above
    // 127 can be. Reading stops at the first other character: "30 min" gives 30.
    while (std::isdigit(static_cast<unsigned char>(*p)) && n < 0x7FFFFFFF)
        n = n * 10 + (*p++ - '0');
    return static_cast<int>(negative ? -n : n);
}

}  // namespace app
