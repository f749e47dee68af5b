// Build-time converter: reads the UTF-8 message source and writes a C++ file
// with every message as Windows-1251 bytes (first line, zero, second line,
// zero), indexed by number. Any fault stops the build with file and line.
//
//   compile_messages SOURCE OUTPUT
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "file_replace.h"

namespace {

// Bounds the numbers the parser accepts (0 ... 1464) and the rows main writes. The generated array
// is declared with msg_count elements, so the two must agree: a smaller msg_count would not
// compile, and a larger one would leave null pointers at the end.
constexpr unsigned kCount = 1465;

struct Entry {
    // Tells a number already taken from one not seen yet; the texts cannot, since a message may
    // consist of an empty line.
    bool given = false;
    unsigned line = 0;  // source line, for the duplicate report
    std::string first;  // Windows-1251 bytes
    std::string second;
};

// Owns two iconv descriptors for the whole run. main makes one Converter, checks ready() before
// any convert(), and lends it by reference to the Parser of each source line.
class Converter {
  public:
    Converter() {
        to_1251_ = iconv_open("CP1251", "UTF-8");
        to_utf32_ = iconv_open("UTF-32LE", "UTF-8");
    }
    ~Converter() {
        // One open may have succeeded where the other failed, so each descriptor is tested by
        // itself.
        if (to_1251_ != invalid()) iconv_close(to_1251_);
        if (to_utf32_ != invalid()) iconv_close(to_utf32_);
    }
    bool ready() const { return to_1251_ != invalid() && to_utf32_ != invalid(); }

    // Windows-1251 bytes of a UTF-8 text; empty with an error text otherwise.
    std::optional<std::string> convert(const std::string& utf8, std::string& error) {
        // This pass only checks the input and its result is dropped. UTF-32 can hold every
        // character, so a failure here means bad UTF-8, and a failure of the second pass means a
        // character that Windows-1251 lacks.
        if (!run(to_utf32_, utf8, nullptr)) {
            error = "text is not valid UTF-8";
            return std::nullopt;
        }
        std::string out;
        if (!run(to_1251_, utf8, &out)) {
            error = "text has no Windows-1251 form";
            return std::nullopt;
        }
        return out;
    }

  private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    static bool run(iconv_t cd, const std::string& in, std::string* out) {
        // Returns the descriptor to its initial state, because the previous text may have failed
        // halfway and the descriptors are reused.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a pointer to non-const input, hence the copy.
        std::string src = in;
        char* inp = src.data();
        size_t inleft = src.size();
        // UTF-32 needs four bytes per character; Windows-1251 never more.
        std::string buf(src.size() * 4 + 4, '\0');
        char* outp = buf.data();
        size_t outleft = buf.size();
        if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) return false;
        // A call without input writes out whatever the descriptor still holds back, so the length
        // is taken only after it.
        if (iconv(cd, nullptr, nullptr, &outp, &outleft) == static_cast<size_t>(-1)) return false;
        if (out) out->assign(buf.data(), buf.size() - outleft);
        return true;
    }

    iconv_t to_1251_;
    iconv_t to_utf32_;
};

// Reads one source line from left to right; pos_ is the shared cursor and each method leaves it
// behind what it consumed. The text is held by reference and must outlive the parser. A line such
// as 12 "Ab" <0D> / "cd" gives number 12, first line Ab plus byte 13, second line cd.
class Parser {
  public:
    Parser(const std::string& text, Converter& conv) : s_(text), conv_(conv) {}

    // Parses one source line into number, first and second line (both
    // Windows-1251). False with an error text when malformed.
    bool entry(unsigned& number, std::string& first, std::string& second, std::string& error) {
        skip_blanks();
        if (!number_(number, error)) return false;
        if (!line(first, error)) return false;
        skip_blanks();
        // Without a slash the second line stays empty, which is valid; after a slash line()
        // demands at least one part.
        second.clear();
        if (peek() == '/') {
            ++pos_;
            if (!line(second, error)) return false;
            skip_blanks();
        }
        // Compares positions instead of testing peek() for zero, since a zero byte in the source
        // would look like the end. A second slash or a remark behind the message also ends up
        // here.
        if (pos_ != s_.size()) {
            error = std::string("unexpected '") + s_[pos_] + "' after the message";
            return false;
        }
        return true;
    }

  private:
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    void skip_blanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool number_(unsigned& number, std::string& error) {
        size_t start = pos_;
        unsigned long value = 0;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            // Digits past this limit are consumed but not added, so value stays at or below 999999
            // and cannot overflow, yet is still large enough to be refused below.
            if (value < 100000) value = value * 10 + static_cast<unsigned>(s_[pos_] - '0');
            ++pos_;
        }
        if (pos_ == start) {
            error = "a message number is expected at the start of the line";
            return false;
        }
        if (value >= kCount) {
            // Quotes the digits as written, because value may have stopped growing before the last
            // one.
            error = "message number " + s_.substr(start, pos_ - start) + " is outside 0 ... " +
                    std::to_string(kCount - 1);
            return false;
        }
        if (peek() != ' ' && peek() != '\t') {
            error = "a blank is expected after the message number";
            return false;
        }
        number = static_cast<unsigned>(value);
        return true;
    }

    // One line: quoted texts and control bytes side by side, at least one.
    bool line(std::string& out, std::string& error) {
        out.clear();
        // Counts parts, not bytes: "" is one part and gives an empty line, while nothing at all is
        // an error.
        unsigned parts = 0;
        for (;;) {
            skip_blanks();
            char c = peek();
            if (c == '"') {
                std::string utf8;
                if (!quoted(utf8, error)) return false;
                auto bytes = conv_.convert(utf8, error);
                if (!bytes) {
                    error += ": \"" + utf8 + "\"";
                    return false;
                }
                out += *bytes;
            } else if (c == '<') {
                // compare() stops at the end of the text, so a cut "<0" is simply unequal. The two
                // control bytes go straight to the output without passing through the converter.
                if (s_.compare(pos_, 4, "<0E>") == 0) {
                    out += '\x0E';
                } else if (s_.compare(pos_, 4, "<0D>") == 0) {
                    out += '\x0D';
                } else {
                    error = "unknown control byte; only <0E> and <0D> are known";
                    return false;
                }
                pos_ += 4;
            } else {
                // Any other character ends the line without an error; entry() decides whether it
                // is the slash, the end or a fault.
                break;
            }
            ++parts;
        }
        if (parts == 0) {
            error = "a line is expected: text in double quotes or <0E>, <0D>";
            return false;
        }
        return true;
    }

    bool quoted(std::string& out, std::string& error) {
        ++pos_;  // opening quote
        for (;;) {
            if (pos_ >= s_.size()) {
                error = "text without its closing quote";
                return false;
            }
            // Scanning by bytes is enough for UTF-8: the bytes of a multi-byte character are all
            // 0x80 or above, so none can pass for a quote or a backslash.
            unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') return true;
            if (c == '\\') {
                // At the end of the text peek() gives zero, so a trailing backslash is reported as
                // an unknown escape.
                char e = peek();
                if (e != '"' && e != '\\') {
                    error = "unknown escape; only \\\" and \\\\ are known";
                    return false;
                }
                out += e;
                ++pos_;
            } else if (c < 0x20 || c == 0x7F) {
                error = "control character inside a text; write <0E> or <0D> outside the quotes";
                return false;
            } else {
                out += static_cast<char>(c);
            }
        }
    }

    const std::string& s_;
    Converter& conv_;
    size_t pos_ = 0;
};

// A C++ string literal of the bytes; every byte that is not plain printable
// ASCII becomes a three-digit octal escape, which no following digit extends.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Holds the backslash, three digits and the terminating zero; the largest byte, 255,
            // prints as \377.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: compile_messages SOURCE OUTPUT\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string output = argv[2];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot be read\n";
        return 1;
    }
    Converter conv;
    if (!conv.ready()) {
        std::cerr << "compile_messages: iconv knows no UTF-8 to CP1251 conversion\n";
        return 1;
    }

    std::vector<Entry> entries(kCount);
    std::string text;
    unsigned lineno = 0;
    bool failed = false;
    while (std::getline(in, text)) {
        ++lineno;
        size_t first = text.find_first_not_of(" \t\r");
        // Blank lines and lines whose first visible character is # are skipped but still counted,
        // so the reported line numbers match the source.
        if (first == std::string::npos || text[first] == '#') continue;
        unsigned number = 0;
        std::string line1, line2, error;
        Parser parser(text, conv);
        if (!parser.entry(number, line1, line2, error)) {
            std::cerr << source << ":" << lineno << ": error: " << error << "\n";
            // Reading goes on after a fault so that one run reports every bad line; the output is
            // not touched once any has failed.
            failed = true;
            continue;
        }
        Entry& e = entries[number];
        // The first message keeps its place, so a third use of the number also names the first
        // line.
        if (e.given) {
            std::cerr << source << ":" << lineno << ": error: message " << number
                      << " is given twice (first on line " << e.line << ")\n";
            failed = true;
            continue;
        }
        e = Entry{true, lineno, line1, line2};
    }
    if (failed) return 1;

    std::ostringstream out;
    out << "// Generated from messages.txt by compile_messages; edit the source.\n"
           "#include \"catalogue.h\"\n\n"
           "namespace app {\n\n"
           "const char* const msg_texts[msg_count] = {\n";
    // Every number gets a row, because the array is indexed by message number; one that the source
    // does not give becomes two empty lines.
    for (unsigned n = 0; n < kCount; ++n) {
        const Entry& e = entries[n];
        // The zero between the lines is written as \000, and the literal's own terminator ends the
        // second line. "Ab" and "1c" give "Ab\0001c", where the digit 1 stays a character of its
        // own.
        out << "    /* " << n << " */ " << literal(e.first + '\0' + e.second) << ",\n";
    }
    out << "};\n\n}  // namespace app\n";

    // Replaced whole, as every rewritten file is: a build stopped midway
    // leaves the previous output.
    const std::string bytes = out.str();
    file_replace::Replacement file;
    // The chain stops at the first step that fails, so commit runs only after a complete write,
    // and abandon may be handed a replacement whose begin failed.
    if (!file_replace::begin(file, output.c_str()) ||
        !file_replace::write(file, bytes.data(), bytes.size()) || !file_replace::commit(file)) {
        file_replace::abandon(file);
        std::cerr << output << ": cannot be written: " << file_replace::reason(file.error) << "\n";
        return 1;
    }
    return 0;
}
