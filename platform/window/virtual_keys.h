// The virtual-key numbers of the system the terminal software was written
// for: every front-end turns its key events into them, and the terminal's key
// table is indexed by them. Letters and main-block digits are their capital
// characters ('A' ... 'Z', '0' ... '9').
#pragma once

namespace pw::vk {

constexpr unsigned kBack = 0x08;  // Backspace
constexpr unsigned kTab = 0x09;
constexpr unsigned kClear = 0x0C;   // keypad 5 without Num Lock
constexpr unsigned kReturn = 0x0D;  // either Enter
constexpr unsigned kShift = 0x10;
constexpr unsigned kControl = 0x11;
constexpr unsigned kMenu = 0x12;  // Alt
constexpr unsigned kPause = 0x13;
constexpr unsigned kCapital = 0x14;  // Caps Lock
constexpr unsigned kEscape = 0x1B;
constexpr unsigned kSpace = 0x20;
constexpr unsigned kPrior = 0x21;  // Page Up
constexpr unsigned kNext = 0x22;   // Page Down
constexpr unsigned kEnd = 0x23;
constexpr unsigned kHome = 0x24;
constexpr unsigned kLeft = 0x25;
constexpr unsigned kUp = 0x26;
constexpr unsigned kRight = 0x27;
constexpr unsigned kDown = 0x28;
constexpr unsigned kSnapshot = 0x2C;  // Print Screen
constexpr unsigned kInsert = 0x2D;
constexpr unsigned kDelete = 0x2E;
constexpr unsigned kLeftWin = 0x5B;
constexpr unsigned kRightWin = 0x5C;
constexpr unsigned kApps = 0x5D;
constexpr unsigned kNumpad0 = 0x60;   // keypad digits 0x60 ... 0x69 with Num Lock
constexpr unsigned kMultiply = 0x6A;  // keypad '*'
constexpr unsigned kAdd = 0x6B;
constexpr unsigned kSeparator = 0x6C;
constexpr unsigned kSubtract = 0x6D;
constexpr unsigned kDecimal = 0x6E;  // keypad '.' with Num Lock
constexpr unsigned kDivide = 0x6F;
constexpr unsigned kF1 = 0x70;  // F1 ... F24 are 0x70 ... 0x87
constexpr unsigned kF4 = 0x73;
constexpr unsigned kF10 = 0x79;
constexpr unsigned kF13 = 0x7C;
constexpr unsigned kNumLock = 0x90;
constexpr unsigned kScroll = 0x91;
constexpr unsigned kVolumeMute = 0xAD;
constexpr unsigned kVolumeDown = 0xAE;
constexpr unsigned kVolumeUp = 0xAF;
constexpr unsigned kMediaNext = 0xB0;
constexpr unsigned kMediaPrevious = 0xB1;
constexpr unsigned kMediaStop = 0xB2;
constexpr unsigned kMediaPlay = 0xB3;
constexpr unsigned kOem1 = 0xBA;  // ;:
constexpr unsigned kOemPlus = 0xBB;
constexpr unsigned kOemComma = 0xBC;
constexpr unsigned kOemMinus = 0xBD;
constexpr unsigned kOemPeriod = 0xBE;  // main-block '.'
constexpr unsigned kOem2 = 0xBF;       // /?
constexpr unsigned kOem3 = 0xC0;       // `~
constexpr unsigned kOem4 = 0xDB;       // [{
constexpr unsigned kOem5 = 0xDC;       // \|
constexpr unsigned kOem6 = 0xDD;       // ]}
constexpr unsigned kOem7 = 0xDE;       // '"
constexpr unsigned kOem102 = 0xE2;     // the key beside the left Shift
// A key-down of a key that has no number of its own.
constexpr unsigned kNone = 0xFF;

}  // namespace pw::vk
