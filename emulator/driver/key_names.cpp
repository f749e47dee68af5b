/*
 * Translates key names to virtual-key codes and back. Both directions try one constant table
 * first, then rules for digits, letters, number-pad digits and function keys, and last the form VK
 * plus a decimal code. A name written for any code from 1 to 255 therefore reads back as the same
 * code.
 */
#include "key_names.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "virtual_keys.h"

namespace mirtel {
namespace {

struct KeyName {
    const char* name;
    unsigned vk;
};

// Where two names give one key, the first is the one written.
constexpr KeyName kKeys[] = {
    {"Backspace", pw::vk::kBack},  {"Tab", pw::vk::kTab},         {"Enter", pw::vk::kReturn},
    {"NumEnter", pw::vk::kReturn}, {"Shift", pw::vk::kShift},     {"Ctrl", pw::vk::kControl},
    {"Alt", pw::vk::kMenu},        {"Esc", pw::vk::kEscape},      {"Space", pw::vk::kSpace},
    {"PageUp", pw::vk::kPrior},    {"PageDown", pw::vk::kNext},   {"End", pw::vk::kEnd},
    {"Home", pw::vk::kHome},       {"Left", pw::vk::kLeft},       {"Up", pw::vk::kUp},
    {"Right", pw::vk::kRight},     {"Down", pw::vk::kDown},       {"Insert", pw::vk::kInsert},
    {"Delete", pw::vk::kDelete},   {"NumMul", pw::vk::kMultiply}, {"NumAdd", pw::vk::kAdd},
    {"NumSub", pw::vk::kSubtract}, {"NumDot", pw::vk::kDecimal},  {"NumDiv", pw::vk::kDivide},
    {"Comma", pw::vk::kOemComma},  {"Minus", pw::vk::kOemMinus},  {"Period", pw::vk::kOemPeriod},
};

// The number after a prefix of letters, or -1.
long number_after(const std::string& name, size_t prefix) {
    if (name.size() <= prefix) return -1;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    // At most three digits keeps strtol far from overflow; leading zeros still count, so F01 reads
    // as F1.
    if (name.size() - prefix > 3) return -1;
    return std::strtol(name.c_str() + prefix, nullptr, 10);
}

}  // namespace

// Matches names without regard to case; when it returns false, *vk is left untouched.
bool key_code(const std::string& name, unsigned* vk) {
    for (const KeyName& k : kKeys)
        if (strcasecmp(name.c_str(), k.name) == 0) return *vk = k.vk, true;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return *vk = name[0], true;
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return *vk = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0]))), true;
    if (name.size() == 4 && strncasecmp(name.c_str(), "Num", 3) == 0 && name[3] >= '0' &&
        name[3] <= '9')
        return *vk = pw::vk::kNumpad0 + (name[3] - '0'), true;
    // A lone F was already taken as the letter key. F5 gives kF1 + 4, while F13 falls through and
    // is refused.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        long n = number_after(name, 1);
        if (n >= 1 && n <= 12) return *vk = pw::vk::kF1 + static_cast<unsigned>(n - 1), true;
    }
    if (strncasecmp(name.c_str(), "VK", 2) == 0) {
        long n = number_after(name, 2);
        if (n >= 1 && n <= 255) return *vk = static_cast<unsigned>(n), true;
    }
    return false;
}

// Always yields a name, but VK0 and anything above VK255 are refused by key_code.
std::string key_name(unsigned vk) {
    // The first match wins, so the code shared by Enter and NumEnter is written as Enter.
    for (const KeyName& k : kKeys)
        if (k.vk == vk) return k.name;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, char(vk));
    if (vk >= pw::vk::kNumpad0 && vk <= pw::vk::kNumpad0 + 9)
        return "Num" + std::to_string(vk - pw::vk::kNumpad0);
    if (vk >= pw::vk::kF1 && vk < pw::vk::kF1 + 12)
        return "F" + std::to_string(vk - pw::vk::kF1 + 1);
    return "VK" + std::to_string(vk);
}

}  // namespace mirtel
