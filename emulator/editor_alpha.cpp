// The alphanumeric editors. Twelve text keys type the character of the
// current layer, Up and Down step through the layers, Clear deletes the last
// byte. A character typed on the PC keyboard that any layer holds is
// appended as its key would in that layer; the layer shown stays. The entry follows the prompt on
// mid-size row 2; a text wider than the room left by the prompt shows its tail. After the first
// layer change the legend of the layer stands on small-font rows 0 and 1:
//
//   row 0   the layer's character for each key (a sign over its carrier)
//   row 1   1234567890.*   (inverted)
#include <cstring>

#include "editors.h"
#include "mirtel.h"
#include "text.h"

namespace mirtel {
namespace {

constexpr int kTextKeys = 12;
constexpr int kMaxText = 64;  // the longest work text
constexpr int kPromptCells = 16;

// Text keys in table order: the digit keys 1 ... 9 and 0, Dot, Star.
constexpr unsigned char kTextKeyCodes[kTextKeys] = {'1', '2', '3', '4', '5',       '6',
                                                    '7', '8', '9', '0', key::kDot, key::kStar};
constexpr char kKeyLabels[] = "1234567890.*";

using LayerRow = unsigned char[kTextKeys + 1];

// One line per layer, the keys in table order.
constexpr LayerRow kAlphaLayers[] = {
    "1234567890.*",   // 1
    "QADGJMPTW\\,;",  // 2
    "ZBEHKNRUX/?:",   // 3
    " CFILOSVY|!^",   // 4
    "+=@#$%&<>-()",   // 5
};

// Windows-1251. Layer 9 holds diacritic signs; layers 10 ... 15 Cyrillic.
constexpr LayerRow kAlphaExLayers[] = {
    "1234567890.*",   // 1
    "QADGJMPTW\\,;",  // 2
    "ZBEHKNRUX/?:",   // 3
    " CFILOSVY|!^",   // 4
    "qadgjmptw['~",   // 5
    "zbehknrux]`_",   // 6
    "\x7F"
    "cfilosvy{\"}",                                      // 7
    "+=@#$%&<>-()",                                      // 8
    "\x80\x85\x86\x87\x8A\x90\x91\xA0\xA1\xB0\xBF ",     // 9
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB",  // 10 А Б В Г Д Е Ж З И Й К Л
    "\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7",  // 11 М Н О П Р С Т У Ф Х Ц Ч
    "\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF    ",              // 12 Ш Щ Ъ Ы Ь Э Ю Я
    "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB",  // 13 а б в г д е ж з и й к л
    "\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7",  // 14 м н о п р с т у ф х ц ч
    "\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF    ",              // 15 ш щ ъ ы ь э ю я
};

constexpr int kAlphaLayerCount = sizeof kAlphaLayers / sizeof kAlphaLayers[0];
constexpr int kAlphaExLayerCount = sizeof kAlphaExLayers / sizeof kAlphaExLayers[0];
static_assert(kAlphaLayerCount == 5 && kAlphaExLayerCount == 15);

// enter_alpha_ex's copy of its table in the display coding.
LayerRow g_ex_layers[kAlphaExLayerCount];
char g_work[kMaxText + 1];
char g_legend[2 * kTextKeys + 1];

struct Table {
    const LayerRow* shown;    // characters as typed, in the display coding
    const LayerRow* windows;  // the same in Windows-1251, for the sign carriers
    int layers;
};

int text_key_index(unsigned char key) {
    for (int i = 0; i < kTextKeys; ++i)
        if (kTextKeyCodes[i] == key) return i;
    return -1;
}

// A sign stands over a blank, or over `i` for the Windows-1251 signs from 0xB0.
void draw_legend(const Table& t, int layer) {
    const unsigned char* shown = t.shown[layer - 1];
    const unsigned char* windows = t.windows[layer - 1];
    int n = 0;
    for (int i = 0; i < kTextKeys; ++i) {
        if (IsDiakritSign(shown[i])) g_legend[n++] = windows[i] < 0xB0 ? ' ' : 'i';
        g_legend[n++] = static_cast<char>(shown[i]);
    }
    g_legend[n] = 0;
    display_small(g_legend, 0, 3, 0);
    display_small(kKeyLabels, 1, 3, 1);
}

// The first byte from which the work text fits the room; never a sign, which
// would lose the letter it belongs to.
int tail_start(int length, int max_length, int room) {
    int k = 0;
    while (k < length && (CountCells(g_work + k, max_length) > room ||
                          IsDiakritSign(static_cast<unsigned char>(g_work[k]))))
        ++k;
    return k;
}

// Typed characters reach the queue while the entry runs, whichever way it
// ends.
class Typing {
  public:
    explicit Typing(const Table& t) {
        bool typeable[256] = {};
        for (int l = 0; l < t.layers; ++l)
            for (int i = 0; i < kTextKeys; ++i) typeable[t.shown[l][i]] = true;
        keyboard_begin_typing(typeable, text_coding() != 0);
    }
    ~Typing() { keyboard_end_typing(); }
    Typing(const Typing&) = delete;
    Typing& operator=(const Typing&) = delete;
};

unsigned char run_alpha(const char* line1, const char* line2, char* buffer,
                        unsigned char max_length, MirtelIdleFn idle, const Table& t) {
    if (max_length > kMaxText || !buffer) return MIRTEL_CANCELLED;
    int layer = 1;
    const unsigned char was_enabled = editor_take_keypad();
    const Typing typing(t);
    const int w = line2 ? CountCells(line2, kPromptCells) : 0;
    const int room = kPromptCells - w;

    int length = static_cast<int>(strnlen(buffer, max_length));
    std::memcpy(g_work, buffer, static_cast<size_t>(length));
    g_work[length] = 0;

    if (unsigned char stop = editor_idle(idle)) return stop;
    bool shown = false;
    for (;;) {
        if (!shown) {
            const int k = tail_start(length, max_length, room);
            display_uni(line1, line2);
            display_mid(g_work + k, 2, static_cast<unsigned char>(w), 0);
            shown = true;
        } else if (_KeyBoardTest()) {
            shown = false;
            unsigned char typed = 0;
            const unsigned char key = keyboard_get_typed(&typed);
            if (typed) {
                if (length < max_length) {
                    g_work[length++] = static_cast<char>(typed);
                    g_work[length] = 0;
                }
            } else if (key == key::kCancel) {
                editor_restore_keypad(was_enabled);
                return MIRTEL_CANCELLED;
            }
            if (key == key::kEnter) {
                std::memcpy(buffer, g_work, static_cast<size_t>(length) + 1);
                editor_restore_keypad(was_enabled);
                return MIRTEL_ENTERED;
            }
            if (key == key::kDown) {
                layer = layer == t.layers ? 1 : layer + 1;
                draw_legend(t, layer);
            } else if (key == key::kUp) {
                layer = layer == 1 ? t.layers : layer - 1;
                draw_legend(t, layer);
            } else {
                const int i = text_key_index(key);
                if (length < max_length && i >= 0) {
                    g_work[length++] = static_cast<char>(t.shown[layer - 1][i]);
                    g_work[length] = 0;
                }
                if (key == key::kClear && length > 0) g_work[--length] = 0;
            }
        }
        if (unsigned char stop = editor_idle(idle)) return stop;
    }
}

}  // namespace
}  // namespace mirtel

using namespace mirtel;

extern "C" {

unsigned char enter_alpha(const char* line1, const char* line2, char* buffer,
                          unsigned char max_length, MirtelIdleFn idle) {
    const Table t{kAlphaLayers, kAlphaLayers, kAlphaLayerCount};
    return run_alpha(line1, line2, buffer, max_length, idle, t);
}

unsigned char enter_alpha_ex(const char* line1, const char* line2, char* buffer,
                             unsigned char max_length, MirtelIdleFn idle) {
    // Converted afresh from the Windows-1251 table on every call, so the copy
    // always follows the current display coding.
    for (int l = 0; l < kAlphaExLayerCount; ++l) {
        for (int i = 0; i < kTextKeys; ++i)
            g_ex_layers[l][i] = WinToDisplayCode(kAlphaExLayers[l][i]);
        g_ex_layers[l][kTextKeys] = 0;
    }
    const Table t{g_ex_layers, kAlphaExLayers, kAlphaExLayerCount};
    return run_alpha(line1, line2, buffer, max_length, idle, t);
}

}  // extern "C"
