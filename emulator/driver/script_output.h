// What the key-script driver prints, as one vocabulary for its writer (the
// screen text in screen_text.cpp, the failures in script.cpp) and for every
// reader of it (the tests' helpers, the soak tools).
//
// Standard output: a picture for every "screen" word, and before a failing
// "expect", in a frame, then the text read off the screen:
//
//   ┌──── 128 ────┐
//   │  32 lines   │   two dot rows a line, in half-block characters
//   └─────────────┘
//   text line       one a line, up to the next frame or the end
//
// Standard error: "script line N: WHAT" when a word fails or cannot be
// played, "script: WHAT" when the script as a whole cannot be.
#pragma once

#include <string>
#include <vector>

namespace mirtel::script_output {

inline constexpr char kFrameTopLeft[] = "┌";
inline constexpr char kFrameTopRight[] = "┐";
inline constexpr char kFrameBottomLeft[] = "└";
inline constexpr char kFrameBottomRight[] = "┘";
inline constexpr char kFrameSide[] = "│";
inline constexpr char kFrameEdge[] = "─";

inline constexpr char kLineFailure[] = "script line ";
inline constexpr char kScriptFailure[] = "script: ";
// What follows "script line N: " when the program ended with words left.
inline constexpr char kEndedBeforeWord[] = "the program ended before this word";

// One printed screen: the picture's lines between the frame's top and bottom
// (sides included), and the text read off it.
struct Screen {
    std::vector<std::string> picture;
    std::vector<std::string> text;
};

// Every screen printed, in order.
std::vector<Screen> screens(const std::string& out);
// The text of the last screen printed, a line each ended by "\n"; empty
// without one.
std::string last_screen_text(const std::string& out);

// The driver's failure on standard error: the script line it names (0 for a
// failure of the whole script) and what it says.
struct Failure {
    unsigned line = 0;
    std::string what;
};
// False when the driver reported no failure.
bool failure(const std::string& err, Failure* out);
// Whether the script failed only because the program ended before its last
// words were played (it switched itself off, say).
bool ended_with_words_left(const std::string& err);

}  // namespace mirtel::script_output
