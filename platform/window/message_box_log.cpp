// Every message box shown, kept as one line each so that tests and the
// headless front-end can read them.
#include <cstring>
#include <mutex>
#include <string>

#include "frontend.h"
#include "window.h"

namespace pw {
namespace {

constexpr const char* kPrefix = "message box: ";

std::mutex g_mutex;
std::string g_log;
unsigned g_count = 0;

}  // namespace

std::string message_box_line(const char* caption, const char* text) {
    std::string line = kPrefix;
    line += caption ? caption : "";
    line += ": ";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n')
            line += "\\n";
        else if (*p != '\r')
            line += *p;
    }
    return line;
}

void log_message_box(const char* caption, const char* text) {
    const std::string line = message_box_line(caption, text);
    std::lock_guard lock(g_mutex);
    g_log += line.substr(std::strlen(kPrefix));
    g_log += '\n';
    ++g_count;
}

std::string message_box_log(unsigned* count) {
    std::lock_guard lock(g_mutex);
    if (count) *count = g_count;
    return g_log;
}

}  // namespace pw
