// Display memory, the screen bitmap and the window that shows them.
#pragma once

#include <cstdint>

#include "mirtel.h"
#include "window.h"

namespace mirtel {

// The display window (the child that shows the picture); 0 before the window exists.
pw::Hwnd display_window();
// Copies display memory: 8 pages of 128 columns, bit 0 on top, 1 = lit.
void read_display(uint8_t out[1024]);
// Display memory itself, for drawing that must not mark the display changed.
uint8_t* display_memory();
// Copies the screen bitmap: 64 rows of 16 bytes, MSB leftmost, 0 = lit.
void read_screen(uint8_t out[1024]);
// The hook told of every paint (MirtelSetPaintHook).
void set_paint_hook(MirtelPaintHook hook);
// Paints done so far and the last painted rectangle in window pixels.
unsigned paint_count(int rect[4]);

}  // namespace mirtel
