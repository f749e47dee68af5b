// Blank fonts until the dot pictures are converted at build time.
#include "fonts/fonts.h"

namespace mirtel {
namespace {
uint8_t mid[2 + 160 * 16] = {8, 2};
uint8_t small[2 + 160 * 6] = {6, 1};
uint8_t tiny[2 + 160 * 4] = {4, 1};
uint8_t mid_signs[2][10 * 16];
uint8_t small_signs[2][10 * 6];
uint8_t tiny_signs[2][10 * 4];
}  // namespace

const Font kFonts[3] = {
    {mid, mid_signs[0], mid_signs[1], 1, 8, 16},
    {small, small_signs[0], small_signs[1], 0, 6, 6},
    {tiny, tiny_signs[0], tiny_signs[1], 0, 4, 4},
};
}  // namespace mirtel
