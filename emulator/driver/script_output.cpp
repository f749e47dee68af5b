/*
 * Parses the driver's captured output, line by line, back into data: standard output into screens,
 * standard error into the first failure found. The two remaining queries are built on these
 * parsers, and no state outlives a call.
 */
#include "script_output.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace mirtel::script_output {
namespace {

bool starts_with(const std::string& s, const char* prefix) {
    // Searching from position 0 lets rfind match only at the start, so a long line is not scanned.
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

std::vector<Screen> screens(const std::string& out) {
    std::vector<Screen> found;
    std::istringstream lines(out);
    std::string line;
    enum { kOutside, kPicture, kText } at = kOutside;
    while (std::getline(lines, line)) {
        // Tested in every state, so a new frame also ends the previous screen's text; lines before
        // the first frame are dropped.
        if (starts_with(line, kFrameTopLeft)) {
            found.emplace_back();
            at = kPicture;
        } else if (at == kPicture && starts_with(line, kFrameBottomLeft)) {
            at = kText;
        } else if (at == kPicture) {
            found.back().picture.push_back(line);
        } else if (at == kText) {
            found.back().text.push_back(line);
        }
    }
    return found;
}

std::string last_screen_text(const std::string& out) {
    std::vector<Screen> all = screens(out);
    std::string text;
    if (all.empty()) return text;
    for (const std::string& line : all.back().text) text += line + "\n";
    return text;
}

bool failure(const std::string& err, Failure* out) {
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        Failure f;
        if (starts_with(line, kLineFailure)) {
            char* end = nullptr;
            const unsigned long n =
                std::strtoul(line.c_str() + std::strlen(kLineFailure), &end, 10);
            if (end == line.c_str() + std::strlen(kLineFailure) || std::strncmp(end, ": ", 2) != 0)
                continue;
            f.line = static_cast<unsigned>(n);
            f.what = end + 2;
        } else if (starts_with(line, kScriptFailure)) {
            f.what = line.substr(std::strlen(kScriptFailure));
        } else {
            continue;
        }
        if (out) *out = f;
        return true;
    }
    return false;
}

bool ended_with_words_left(const std::string& err) {
    Failure f;
    // A whole-script failure leaves line at 0 and so never counts.
    return failure(err, &f) && f.line > 0 && f.what == kEndedBeforeWord;
}

}  // namespace mirtel::script_output
