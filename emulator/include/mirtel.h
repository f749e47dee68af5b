/* The terminal emulator library: the terminal's operating-system calls.
 *
 * Every call is exported by its name and has an ordinal of its own, which
 * belongs to the interface: programs bind the calls through
 * MirtelProcByOrdinal(). The X-macro lists below are the one source of names
 * and ordinals; the ordinal table of the library is made from them.
 *
 * Texts are zero-terminated byte strings in the display coding (Windows-1251
 * until FirstInit, DOS-866 afterwards). Rows, cells, pages, columns, flags
 * and counts are unsigned bytes. A UTF-8 source whose literals the display
 * shows is compiled for DOS-866: gcc -finput-charset=UTF-8 -fexec-charset=CP866.
 */
#ifndef MIRTEL_H
#define MIRTEL_H

#ifdef __cplusplus
extern "C" {
#endif

#define MIRTEL_API __attribute__((visibility("default")))

/* Terminal key codes: one byte, 0 = no key; the digits 0 ... 9 are their
 * characters, 48 ... 57. */
enum {
    MIRTEL_KEY_NONE = 0,
    MIRTEL_KEY_CLEAR = 12,
    MIRTEL_KEY_ENTER = 13,
    MIRTEL_KEY_SHIFT = 16,
    MIRTEL_KEY_CANCEL = 27,
    MIRTEL_KEY_UP = 38,
    MIRTEL_KEY_DOWN = 40,
    MIRTEL_KEY_STAR = 42,
    MIRTEL_KEY_DOT = 45,
    MIRTEL_KEY_F1 = 112,
    MIRTEL_KEY_F4 = 115
};

/* Results of the blocking calls. Editors: 0 for Enter, 255 for Cancel, else
 * the idle function's own value; GetChar: 255 when the idle function stopped
 * it; menus: 0 for Cancel, else the item number from 1; 254 wherever the
 * collection request (SetIsNeedToCallColl) stopped the wait. */
enum {
    MIRTEL_ENTERED = 0,
    MIRTEL_CANCELLED = 255,
    MIRTEL_IDLE_STOPPED = 255,
    MIRTEL_MENU_CANCELLED = 0,
    MIRTEL_COLLECTION_STOP = 254
};

/* Idle function of the waiting calls: 0 = carry on, anything else = stop. */
typedef unsigned char (*MirtelIdleFn)(void);
/* Collection-request callback: nonzero stops a waiting GetChar with 254. */
typedef int (*MirtelCollFn)(void);
typedef void (*MirtelRepaintHook)(unsigned char* first_page, unsigned char* last_page,
                                  unsigned char* first_column, unsigned char* last_column);
typedef void (*MirtelKeyboardHook)(void);

/* ---- Window, display and power ---------------------------------------- */
/* Makes the window (every dot lit until FirstInit) on the calling thread,
 * which must then run MirtelRunMessageLoop(). 1 = the window is up; 0 = it
 * could not be made (a second call, say): the program runs without a display.
 * Where no front-end can start here the process ends with exit code 2. */
MIRTEL_API int CreateTerminalWindow(void);
/* The terminal reset: the first call of the terminal thread, before any
 * display, keyboard or timer call; switches texts to DOS-866. Returns 0. */
MIRTEL_API unsigned char FirstInit(void);
MIRTEL_API void ClearScreen(void);
MIRTEL_API void DisplayBitmap(unsigned char page, unsigned char column, unsigned char width,
                              unsigned short size, const unsigned char* bytes);
MIRTEL_API void RepaintRegion(unsigned char first_page, unsigned char last_page,
                              unsigned char first_column, unsigned char last_column);
MIRTEL_API void GrBitMap(unsigned char x, unsigned char y, unsigned char width,
                         unsigned char height, const unsigned char* bytes);
MIRTEL_API extern MirtelRepaintHook OnDisplayRepaint;
MIRTEL_API void _OffEnable(void);
MIRTEL_API void _OffDisable(void);
MIRTEL_API __attribute__((noreturn)) void _SwitchOff(void);
MIRTEL_API unsigned char dummy_loop(void);

#define MIRTEL_WINDOW_CALLS(X)  \
    X(FirstInit, 1)             \
    X(dummy_loop, 2)            \
    X(_OffDisable, 3)           \
    X(_OffEnable, 4)            \
    X(_SwitchOff, 5)            \
    X(DisplayBitmap, 8)         \
    X(RepaintRegion, 18)        \
    X(CreateTerminalWindow, 19) \
    X(GrBitMap, 65)             \
    X(ClearScreen, 73)
#define MIRTEL_WINDOW_VARIABLES(X) X(OnDisplayRepaint, 9)

/* ---- Text output ------------------------------------------------------- */
MIRTEL_API void display_mid(const char* text, unsigned char row, unsigned char cell,
                            unsigned char inverse);
MIRTEL_API void display_uni(const char* text1, const char* text2);
MIRTEL_API void display_small(const char* text, unsigned char row, unsigned char cell,
                              unsigned char inverse);
MIRTEL_API void display_small_2(const char* text, unsigned char row, unsigned char cell,
                                unsigned char inverse);
MIRTEL_API void display_tiny(const char* text, unsigned char row, unsigned char cell,
                             unsigned char inverse);
MIRTEL_API int IsDiakritSign(unsigned char byte);
MIRTEL_API void strcentr(const char* text, char* out17);
MIRTEL_API unsigned char* xlat_win2dos(unsigned char* buffer, unsigned length);

#define MIRTEL_TEXT_CALLS(X) \
    X(xlat_win2dos, 6)       \
    X(display_small, 10)     \
    X(display_small_2, 11)   \
    X(display_mid, 12)       \
    X(display_tiny, 13)      \
    X(display_uni, 14)       \
    X(strcentr, 15)          \
    X(IsDiakritSign, 16)

/* ---- Keyboard ---------------------------------------------------------- */
MIRTEL_API unsigned char _KeyBoardTest(void);
MIRTEL_API unsigned char _KeyBoardGet(void);
MIRTEL_API void _KeyBoardReset(void);
MIRTEL_API void _KeyBoardEnable(void);
MIRTEL_API void _KeyBoardDisable(void);
MIRTEL_API unsigned char _GetStatusKeyBoard(void);
MIRTEL_API void FirstInitKeyBoard(void);
MIRTEL_API unsigned char GetChar(MirtelIdleFn idle);
MIRTEL_API MirtelCollFn SetIsNeedToCallColl(MirtelCollFn callback);
MIRTEL_API extern MirtelKeyboardHook OnKeyboardTest;

#define MIRTEL_KEYBOARD_CALLS(X) \
    X(FirstInitKeyBoard, 30)     \
    X(_GetStatusKeyBoard, 31)    \
    X(_KeyBoardDisable, 32)      \
    X(_KeyBoardEnable, 33)       \
    X(_KeyBoardGet, 34)          \
    X(_KeyBoardReset, 35)        \
    X(_KeyBoardTest, 36)         \
    X(GetChar, 37)               \
    X(SetIsNeedToCallColl, 106)
#define MIRTEL_KEYBOARD_VARIABLES(X) X(OnKeyboardTest, 17)

/* ---- Timers, sound and services ---------------------------------------- */
MIRTEL_API void _TimerSet(unsigned char number, unsigned int ticks);
MIRTEL_API short _TimerTest(unsigned char number);
MIRTEL_API void _Wait(unsigned short ticks);
MIRTEL_API void OsTenthSec(void);
MIRTEL_API void OS_Beep(unsigned short duration);
MIRTEL_API void OsBeep(unsigned short value);
MIRTEL_API void OsBuzzer(unsigned char value);
MIRTEL_API unsigned char OsScanning(void);
MIRTEL_API unsigned char OsBackLight(unsigned char value);
MIRTEL_API unsigned char OsSetFlag(int first, int second);
MIRTEL_API unsigned char Random(void);
/* Services without effect on a PC: one empty body. */
MIRTEL_API void FirstResetTimers(void);
MIRTEL_API void OsAccessOn(void);
MIRTEL_API void OsAccessOff(void);
MIRTEL_API void OsSelpagD(void);
MIRTEL_API void PrintInit(void);
MIRTEL_API void OsResetSb(void);

#define MIRTEL_SERVICE_CALLS(X) \
    X(OS_Beep, 7)               \
    X(FirstResetTimers, 50)     \
    X(_TimerSet, 51)            \
    X(_TimerTest, 52)           \
    X(_Wait, 53)                \
    X(OsTenthSec, 60)           \
    X(OsBeep, 61)               \
    X(OsBuzzer, 62)             \
    X(OsScanning, 63)           \
    X(OsBackLight, 64)          \
    X(OsSetFlag, 66)            \
    X(OsAccessOn, 67)           \
    X(OsAccessOff, 68)          \
    X(OsSelpagD, 69)            \
    X(PrintInit, 70)            \
    X(OsResetSb, 86)            \
    X(Random, 93)

/* ---- Menus --------------------------------------------------------------- */
/* Menu text: lines each ended by '\r' (13), a NUL after the last one; the
 * first line is the title (cut to 32 bytes), each further line an item, at
 * most 20 (cut to 50 bytes on the screen), e.g. "PAY\rCard\rCash\r". The text
 * must stay unchanged while the menu runs.
 * initial: the item highlighted first, counted from 0 (the number of items
 * highlights none; above it, the first). Result: 0 = Cancel, else the item
 * chosen with Enter counted from 1; 254 = the collection request stopped it.
 * Flex_Menu_Rus: selection_keys holds 20 key codes, byte i the key that
 * highlights item i (it does not choose it); last_item_key (low byte) and F4
 * highlight the last item, F1 the first; labels holds two bytes per item,
 * drawn before it (e.g. "1.2.3."). Menu_Rus uses the keys 1 ... 9, 0 and the
 * labels "1." ... "9.", "0.", "11" ... "20". */
MIRTEL_API int Flex_Menu_Rus(const char* text, int initial, int last_item_key,
                             const unsigned char* selection_keys, const char* labels);
MIRTEL_API int Menu_Rus(const char* text, int initial);

#define MIRTEL_MENU_CALLS(X) \
    X(Menu_Rus, 20)          \
    X(Flex_Menu_Rus, 21)

/* ---- Input editors ------------------------------------------------------- */
/* Every editor shows line1 on the middle row 1 and line2 on row 2, the entry
 * after line2; it returns 0 for Enter, 255 for Cancel, else the idle
 * function's nonzero value. On Cancel or an idle stop the buffer is unchanged.
 * enter_alpha, enter_alpha_ex: buffer holds the initial text (at most
 * max_length bytes of it are read) and receives the result with its NUL:
 * max_length + 1 bytes; max_length above 64 returns 255 at once. Down and Up
 * change the character layer, Clear deletes the last character.
 * enter_dec: the same buffer rules with digits; max_digits is lowered to the
 * cells left after line2 (16 less line2's width) and 0 left returns 255 at
 * once; the buffer needs max_digits + 1 bytes.
 * enter_pin: pin receives the digits (at most 12) with a NUL, the rest of its
 * first max_digits bytes zeroed: max_digits + 1 bytes; it shows one '*' per
 * digit after prefix and blinks text_a and text_b on the first line.
 * SelectMode: blinks text_a and text_b over line2 and returns the first key
 * pressed (255 when the idle function stops it). */
MIRTEL_API unsigned char SelectMode(int ignored, const char* text_a, const char* text_b,
                                    const char* line2, MirtelIdleFn idle);
MIRTEL_API unsigned char enter_alpha(const char* line1, const char* line2, char* buffer,
                                     unsigned char max_length, MirtelIdleFn idle);
MIRTEL_API unsigned char enter_dec(const char* line1, const char* line2, char* buffer,
                                   unsigned char max_digits, MirtelIdleFn idle);
MIRTEL_API unsigned char enter_pin(const char* text_a, const char* prefix, const char* text_b,
                                   char* pin, unsigned char max_digits, MirtelIdleFn idle);
MIRTEL_API unsigned char enter_alpha_ex(const char* line1, const char* line2, char* buffer,
                                        unsigned char max_length, MirtelIdleFn idle);

#define MIRTEL_EDITOR_CALLS(X) \
    X(SelectMode, 38)          \
    X(enter_alpha, 40)         \
    X(enter_dec, 41)           \
    X(enter_pin, 42)           \
    X(enter_alpha_ex, 43)

/* ---- Receipt printer ----------------------------------------------------- */
MIRTEL_API int PrtStrCR(const char* text);
MIRTEL_API int PrtFF(int count);

#define MIRTEL_PRINTER_CALLS(X) \
    X(PrtStrCR, 71)             \
    X(PrtFF, 72)

/* ---- Serial ports -------------------------------------------------------- */
/* Ports 0 ... 9. RS_Init: 0 = ready, -1 = failed (a message box says why,
 * unless the port is unconfigured); baud: low 16 bits; data bits and parity
 * (0 none, 1 odd, 2 even, 3 mark, 4 space): low byte. */
MIRTEL_API int RS_Init(int port, int baud, int data_bits, int parity);
/* 1 if at least one byte came; *count = bytes stored. */
MIRTEL_API int RS_Recept(int port, unsigned char* buffer, unsigned wanted, unsigned* count,
                         unsigned timeout_ms);
/* 1 = all sent. */
MIRTEL_API int RS_Transmit(int port, const unsigned char* data, unsigned count);
MIRTEL_API int ClearRx(int port);
/* The Os family acts on the current port: 0 at start, 1 after OsSel10, 2
 * after OsSel11. OsRecept2 waits units x 50 ms (low 16 bits of units). */
MIRTEL_API void OsSel10(void);
MIRTEL_API void OsSel11(void);
MIRTEL_API void OsSel00(void);
MIRTEL_API int OsInit2(int baud, int data_bits, int parity);
MIRTEL_API int OsRecept2(unsigned char* byte, int units);
MIRTEL_API int OsTransmit2(int byte);
MIRTEL_API int ClearReceive(void);
MIRTEL_API unsigned char OsTestBase(void);
MIRTEL_API unsigned char TstPhaseRs232(void);
MIRTEL_API void WaitTx(void);
MIRTEL_API void WaitTxEmpty(void);

#define MIRTEL_SERIAL_CALLS(X) \
    X(OsRecept2, 80)           \
    X(OsTransmit2, 81)         \
    X(OsInit2, 82)             \
    X(OsSel11, 83)             \
    X(OsSel10, 84)             \
    X(OsSel00, 85)             \
    X(OsTestBase, 87)          \
    X(WaitTx, 90)              \
    X(ClearReceive, 91)        \
    X(TstPhaseRs232, 92)       \
    X(RS_Init, 101)            \
    X(RS_Recept, 102)          \
    X(RS_Transmit, 103)        \
    X(WaitTxEmpty, 104)        \
    X(ClearRx, 105)

/* Every exported call and variable, with its ordinal. */
#define MIRTEL_CALLS(X)      \
    MIRTEL_WINDOW_CALLS(X)   \
    MIRTEL_TEXT_CALLS(X)     \
    MIRTEL_KEYBOARD_CALLS(X) \
    MIRTEL_SERVICE_CALLS(X)  \
    MIRTEL_MENU_CALLS(X)     \
    MIRTEL_EDITOR_CALLS(X)   \
    MIRTEL_PRINTER_CALLS(X)  \
    MIRTEL_SERIAL_CALLS(X)
#define MIRTEL_VARIABLES(X)    \
    MIRTEL_WINDOW_VARIABLES(X) \
    MIRTEL_KEYBOARD_VARIABLES(X)

/* ---- Host interface for programs, tools and tests ----------------------- */
/* Address of the call or variable with that ordinal, or null. */
MIRTEL_API void* MirtelProcByOrdinal(unsigned ordinal);
/* The window thread's message loop; returns when the quit message arrives
 * (the window closed). A host program then ends with _SwitchOff(), the
 * library's one exit path: returning from main while the terminal thread
 * still runs would tear down the library's state under it. */
MIRTEL_API int MirtelRunMessageLoop(void);
/* Copies display memory (8 pages x 128 columns, bit 0 on top, 1 = lit). */
MIRTEL_API void MirtelReadDisplay(unsigned char out[1024]);
/* Copies the screen bitmap (64 rows x 16 bytes, MSB leftmost, 0 = lit). */
MIRTEL_API void MirtelReadScreen(unsigned char out[1024]);
/* Posts a key-down with that virtual-key number (alt nonzero: system key). */
MIRTEL_API void MirtelPostKey(unsigned vk, int alt);
/* Posts a key-down that typed the character ch (a Unicode code point; 0 =
 * none; vk 0xFF for a character without a key of its own). While a text
 * entry waits and one of its layers holds ch (not a digit, '.' or '*', whose
 * keys keep their meaning; not with Alt), ch is typed into it and the key is
 * not queued; otherwise the key-down is handled as MirtelPostKey's. */
MIRTEL_API void MirtelPostKeyChar(unsigned vk, int alt, unsigned ch);
/* 1 when the text entry waiting now would take ch as a typed character. */
MIRTEL_API int MirtelCanType(unsigned ch);
/* Called on the window thread for every key-down as the library took it:
 * typed = 1 when ch was typed as a character, else the key-down counted as
 * the key vk. Null removes it. */
typedef void (*MirtelInputHook)(unsigned vk, int alt, unsigned ch, int typed);
MIRTEL_API void MirtelSetInputHook(MirtelInputHook hook);
/* As the operator closing the window. */
MIRTEL_API void MirtelPostClose(void);
/* Copies the window's picture of the display: 128 x 64 dots, top row first,
 * one byte per dot, 1 = lit. */
MIRTEL_API void MirtelReadPicture(unsigned char dots[128 * 64]);
/* Ends the process the one way every ending takes: the library's stop steps
 * (the terminal given back), then that exit code. Any thread. */
MIRTEL_API __attribute__((noreturn)) void MirtelEndProcess(int exit_code);
/* Asked once as the process ends, with the exit code asked for; answers the
 * code to end with (a key-script driver whose words are left fails the run).
 * Runs on any thread, also in a signal handler: async-signal-safe calls only. */
typedef int (*MirtelEndHook)(int exit_code);
MIRTEL_API void MirtelSetEndHook(MirtelEndHook hook);
/* 1 once every posted key has been handled and the terminal thread has since
 * waited for a key with a settled screen: two key tests in a row found the
 * queue empty with display memory unchanged between them (so an editor that
 * tests for a key before its first draw has drawn; a menu, which draws before
 * it tests, at its first test); 0 after the time-out. */
MIRTEL_API int MirtelWaitIdle(unsigned timeout_ms);
/* 1 once every posted key has been handled and the terminal thread has since
 * tested for a key with an empty queue, settled or not (where a key typed
 * ahead lands); 0 after the time-out. */
MIRTEL_API int MirtelWaitTaking(unsigned timeout_ms);
/* 1 once every posted key has been handled and the terminal thread waits in
 * a _Wait begun since (a timed notice, which a key ends early); 0 after the
 * time-out. */
MIRTEL_API int MirtelWaitTimedWait(unsigned timeout_ms);
/* For a recorder of sessions: told of every key-down, typed character and
 * close request that took effect, in order, with how it reached the
 * terminal: SETTLED at a settled screen, AHEAD typed ahead while the terminal
 * was busy, CUT ending a _Wait. what: KEY (vk, alt), TYPED (ch, Unicode, as
 * a text entry took it), CLOSE. Called on the window or the terminal thread,
 * with no library lock held. One hook; null removes it. */
enum { MIRTEL_RECORD_KEY = 0, MIRTEL_RECORD_TYPED = 1, MIRTEL_RECORD_CLOSE = 2 };
enum { MIRTEL_RECORD_SETTLED = 0, MIRTEL_RECORD_AHEAD = 1, MIRTEL_RECORD_CUT = 2 };
typedef void (*MirtelRecordHook)(int what, int how, unsigned vk, int alt, unsigned ch);
MIRTEL_API void MirtelSetRecordHook(MirtelRecordHook hook);
/* 1 while a posted key has not reached the terminal: not yet handled by the
 * window thread, or waiting in the key queue. Takes no lock: any thread, also
 * a paint hook. */
MIRTEL_API int MirtelKeysPending(void);
/* Called on the window thread after every paint with the screen bitmap just
 * shown (64 rows x 16 bytes, MSB leftmost, 0 = lit), under the display lock:
 * copy it and return. One hook; null removes it. */
typedef void (*MirtelPaintHook)(const unsigned char screen[1024]);
MIRTEL_API void MirtelSetPaintHook(MirtelPaintHook hook);
/* Message boxes shown so far, one "CAPTION: TEXT\n" line each (line breaks in
 * TEXT written as \n), copied zero-terminated into out; returns their count. */
MIRTEL_API unsigned MirtelMessageBoxes(char* out, unsigned size);
/* Gives serial port `port` (0 ... 9) its kind and name, after FirstInit
 * (which clears every port): kind 1 = serial device, name its path; kind 2 =
 * virtual port, name the port emulator program's command line; any other
 * nonzero kind = named pipe, name the path of a Unix-domain stream socket;
 * kind 0 = unconfigured. The name is cut at 63 bytes. 0 = done, -1 = no such
 * port or no name. Takes effect at the port's next RS_Init. */
MIRTEL_API int MirtelConfigurePort(int port, int kind, const char* name);
/* Number of paints the window thread has done, and the last painted
 * rectangle in dots (left, top, right, bottom; right and bottom exclusive). */
MIRTEL_API unsigned MirtelPaintCount(int last_rect[4]);

/* ---- Saved data areas ------------------------------------------------------ */
/* Places a variable in the saved data area ".SVDATA" (or ".SIDATA"), which
 * the library fills from Terminal.sgd as it starts and writes back as it
 * stops, and ties the program to the library: a program that makes no call
 * still keeps it under the linker's --as-needed. At file scope:
 *     MIRTEL_SVDATA unsigned char counters[64]; */
#define MIRTEL_SAVED_CAT_(a, b) a##b
#define MIRTEL_SAVED_TIE_(n)                                                      \
    static __attribute__((used, unused)) unsigned char (*const MIRTEL_SAVED_CAT_( \
        mirtel_saved_tie_, n))(void) = FirstInit;
#define MIRTEL_SVDATA MIRTEL_SAVED_TIE_(__COUNTER__) __attribute__((section(".SVDATA")))
#define MIRTEL_SIDATA MIRTEL_SAVED_TIE_(__COUNTER__) __attribute__((section(".SIDATA")))

#ifdef __cplusplus
}
#endif

#endif
