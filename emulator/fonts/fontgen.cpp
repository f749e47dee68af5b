// Turns the dot pictures of the three display fonts into glyph tables.
//
//   fontgen OUTPUT.cpp MID.txt SMALL.txt TINY.txt
//
// Writes a C++ source that defines mirtel::kFonts (fonts.h). A fault in a
// picture is reported as "file:line: reason" on standard error; then nothing is
// written, any old output is removed and the exit status is 1, so the build
// stops. The picture format is described at the top of each picture file.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "display_coding.h"

namespace {

// Both counts come from the shared coding header, so the table sizes here follow the glyph and
// sign numbering used for indexing below.
constexpr int kGlyphs = mirtel::coding::kGlyphCount;
constexpr int kSigns = mirtel::coding::kSignCount;

// The height must be a multiple of 8, because a glyph takes width * height / 8 bytes: 16 for Mid,
// 6 for Small and 4 for Tiny.
struct Shape {
    const char* name;  // prefix of the generated arrays
    int width;         // columns per glyph
    int height;        // dot rows per glyph: 8 per page
};
// The order is that of the picture arguments on the command line and of the entries in the
// generated kFonts.
constexpr Shape kShapes[3] = {{"Mid", 8, 16}, {"Small", 6, 8}, {"Tiny", 4, 8}};

// Entry n names sign number n + 1. The order fixes where a sign lies in its table, and a label
// whose number and name disagree is refused.
const char* const kSignNames[kSigns] = {"acute", "macron",      "diaeresis",   "dot-above",
                                        "caron", "ogonek",      "comma-below", "stroke",
                                        "bar",   "double-acute"};
// The position, 0 or 1, is also the first index into FontData::signs and FontData::sign_line.
const char* const kPlacements[2] = {"lower", "upper"};

namespace coding = mirtel::coding;

// Gives the character a glyph label must carry and the one printed beside its bytes in the output.
std::string utf8_of(int code) {
    std::string s;
    coding::append_utf8(s, coding::dos_to_unicode(static_cast<uint8_t>(code)));
    return s;
}

std::string hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

// Each row keeps its own line number, so that a bad dot or width is reported at the row and not at
// the label.
struct Row {
    int line;
    std::string text;
};

// One glyph or sign image being read: where its label stands and its rows.
struct Pending {
    bool open = false;
    int line = 0;
    std::string what;  // "glyph 0x41" or "sign upper 3", for messages
    // Points into the FontData tables. It stays null when the label was refused, and finish then
    // drops the rows.
    uint8_t* bytes = nullptr;
    std::vector<Row> rows;
};

struct FontData {
    std::vector<uint8_t> glyphs;    // 2 header bytes, then 160 glyphs
    std::vector<uint8_t> signs[2];  // lower, upper: 10 images each
    // Line numbers start at 1, which leaves 0 free as the "not drawn" mark.
    int glyph_line[kGlyphs] = {};   // label line, 0 = not drawn
    int sign_line[2][kSigns] = {};
};

// Reads one picture file in a single pass: a label closes the picture before it and opens the
// next, and dot rows pile up until then. A fault is noted and reading goes on, so one run can
// report several. The FontData is held by reference and must outlive the reader.
class Reader {
  public:
    Reader(const std::string& path, const Shape& shape, FontData& font)
        : path_(path), shape_(shape), font_(font) {
        bytes_per_glyph_ = shape.width * shape.height / 8;
        // The tables get their full size here and are not resized later, so the pointers kept in
        // Pending::bytes stay valid. For Mid this is 2 + 160 * 16 = 2562 bytes.
        font_.glyphs.assign(2 + kGlyphs * bytes_per_glyph_, 0);
        font_.glyphs[0] = static_cast<uint8_t>(shape.width);
        font_.glyphs[1] = static_cast<uint8_t>(shape.height / 8);
        for (auto& s : font_.signs) s.assign(kSigns * bytes_per_glyph_, 0);
    }

    bool read() {
        std::ifstream in(path_);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", path_.c_str());
            return false;
        }
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            // A file with CR LF line ends would otherwise show one column too many in each row.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            // Skipped inside a picture too, so blank lines and remarks between dot rows do not
            // count towards its height.
            if (text.empty() || text[0] == '#') continue;
            if (text.rfind("glyph ", 0) == 0 || text.rfind("sign ", 0) == 0) {
                // Must come before label, which overwrites the pending picture.
                finish();
                stray_ = false;
                label(text, line);
            } else if (pending_.open) {
                pending_.rows.push_back({line, text});
            } else if (!stray_) {
                // Reached only ahead of the first label, since label leaves its picture open until
                // the next one.
                fail(line, "dot row without a label before it");
                stray_ = true;
            }
        }
        // The last picture has no label after it to close it.
        finish();
        check_complete(line);
        return ok_;
    }

  private:
    void fail(int line, const std::string& reason) {
        std::fprintf(stderr, "%s:%d: %s\n", path_.c_str(), line, reason.c_str());
        ok_ = false;
    }

    // Splits at spaces only; a run of them counts as one break, and blanks at either end give no
    // empty word.
    static std::vector<std::string> split(const std::string& text) {
        std::vector<std::string> words;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && text[i] == ' ') ++i;
            size_t j = i;
            while (j < text.size() && text[j] != ' ') ++j;
            if (j > i) words.push_back(text.substr(i, j - i));
            i = j;
        }
        return words;
    }

    void label(const std::string& text, int line) {
        // Starting afresh drops the old rows and sets bytes to null, so only a label that passes
        // every check gets a target.
        pending_ = Pending{};
        pending_.line = line;
        std::vector<std::string> w = split(text);
        if (w[0] == "glyph")
            glyph_label(w, line);
        else
            sign_label(w, line);
        // A bad label still owns its rows, so they raise no second message.
        pending_.open = true;
    }

    void glyph_label(const std::vector<std::string>& w, int line) {
        int code = -1;
        // Takes exactly four characters: "0x41" gives 65, while "0x4" or "41" leaves the code at
        // -1.
        if (w.size() >= 2 && w[1].size() == 4 && w[1].rfind("0x", 0) == 0 &&
            std::isxdigit(static_cast<unsigned char>(w[1][2])) &&
            std::isxdigit(static_cast<unsigned char>(w[1][3])))
            code = static_cast<int>(std::strtol(w[1].c_str() + 2, nullptr, 16));
        if (code < 0) {
            fail(line, "label wants \"glyph 0xHH character\"");
            return;
        }
        if (!coding::has_glyph(static_cast<uint8_t>(code))) {
            fail(line, "code " + hex2(code) + " has no glyph");
            return;
        }
        // Space and the code 0x7F show no letter: any name will do for them.
        if (code != 0x20 && code != 0x7F) {
            std::string want = utf8_of(code);
            if (w.size() != 3 || w[2] != want) {
                fail(line, "glyph " + hex2(code) + " must be labelled with \"" + want + "\"");
                return;
            }
        }
        const unsigned index = coding::glyph_index(static_cast<uint8_t>(code));
        pending_.what = "glyph " + hex2(code);
        // The first picture keeps its place; the rows of the second are read but dropped.
        if (font_.glyph_line[index]) {
            fail(line, pending_.what + " is already drawn at line " +
                           std::to_string(font_.glyph_line[index]));
            return;
        }
        // Noted before the rows are checked, so a picture with faulty rows is not reported as
        // missing as well.
        font_.glyph_line[index] = line;
        // The 2 steps over the header bytes: in Mid, index 3 starts at 2 + 3 * 16 = 50.
        pending_.bytes = &font_.glyphs[2 + index * bytes_per_glyph_];
    }

    void sign_label(const std::vector<std::string>& w, int line) {
        int placement = -1;
        int number = 0;
        if (w.size() == 4) {
            for (int p = 0; p < 2; ++p)
                if (w[1] == kPlacements[p]) placement = p;
            // Compared as text, so "3" is accepted but "03" is not.
            for (int n = 1; n <= kSigns; ++n)
                if (w[2] == std::to_string(n)) number = n;
        }
        if (placement < 0 || number == 0) {
            fail(line, "label wants \"sign lower|upper 1...10 name\"");
            return;
        }
        if (w[3] != kSignNames[number - 1]) {
            fail(line, "sign " + w[2] + " is named \"" + kSignNames[number - 1] + "\"");
            return;
        }
        pending_.what = "sign " + w[1] + " " + w[2];
        int& seen = font_.sign_line[placement][number - 1];
        if (seen) {
            fail(line, pending_.what + " is already drawn at line " + std::to_string(seen));
            return;
        }
        seen = line;
        // Sign numbers start at 1: in Small, sign 3 starts at byte 2 * 6 = 12.
        pending_.bytes = &font_.signs[placement][(number - 1) * bytes_per_glyph_];
    }

    // Checks the rows of the picture just read and sets its column bytes.
    void finish() {
        if (!pending_.open) return;
        pending_.open = false;
        if (!pending_.bytes) return;  // its label was already reported
        // Checked first, because the loop below indexes one row for each dot row of the shape.
        if (static_cast<int>(pending_.rows.size()) != shape_.height) {
            fail(pending_.line, pending_.what + " has " + std::to_string(pending_.rows.size()) +
                                    " rows, " + std::to_string(shape_.height) + " wanted");
            return;
        }
        for (int r = 0; r < shape_.height; ++r) {
            const Row& row = pending_.rows[r];
            // Characters are checked before the width, so a stray one is reported by its column.
            // Columns count bytes.
            for (size_t c = 0; c < row.text.size(); ++c) {
                if (row.text[c] != '.' && row.text[c] != '@') {
                    fail(row.line, "column " + std::to_string(c + 1) +
                                       ": only '.' (unlit) and '@' (lit) are allowed");
                    return;
                }
            }
            // Past this check the row holds exactly one character per column, which the loop below
            // relies on.
            if (static_cast<int>(row.text.size()) != shape_.width) {
                fail(row.line, "row is " + std::to_string(row.text.size()) + " dots wide, " +
                                   std::to_string(shape_.width) + " wanted");
                return;
            }
            // A byte holds eight dots of one column, the top one in bit 0, and pages follow one
            // another. In Mid, row 10 and column 3 set bit 2 of byte 1 * 8 + 3 = 11.
            for (int c = 0; c < shape_.width; ++c)
                if (row.text[c] == '@')
                    pending_.bytes[(r / 8) * shape_.width + c] |=
                        static_cast<uint8_t>(1u << (r % 8));
        }
    }

    // Goes by the label lines noted while reading, so a picture whose label was refused counts as
    // missing. With no line of their own, these faults are reported at the last line of the file.
    void check_complete(int last_line) {
        for (int i = 0; i < kGlyphs; ++i)
            if (!font_.glyph_line[i])
                fail(last_line, "glyph " + hex2(coding::glyph_code(i)) + " is missing");
        for (int p = 0; p < 2; ++p)
            for (int n = 0; n < kSigns; ++n)
                if (!font_.sign_line[p][n])
                    fail(last_line, std::string("sign ") + kPlacements[p] + " " +
                                        std::to_string(n + 1) + " " + kSignNames[n] +
                                        " is missing");
    }

    std::string path_;
    Shape shape_;
    FontData& font_;
    int bytes_per_glyph_ = 0;
    Pending pending_;
    bool ok_ = true;
    bool stray_ = false;  // rows without a label are reported once
};

// The last line is ended even when it is short: with 8 per line, 16 bytes give two lines and 6
// bytes give one.
void write_bytes(std::ofstream& out, const uint8_t* bytes, int count, int per_line) {
    for (int i = 0; i < count; ++i) {
        out << (i % per_line == 0 ? "    " : " ") << hex2(bytes[i]) << ",";
        if (i % per_line == per_line - 1 || i == count - 1) out << "\n";
    }
}

// Array names are built from the shape name, and the kFonts table at the end must spell them the
// same way. Returns false if the file cannot be opened or a write fails.
bool write_source(const std::string& path, const FontData (&fonts)[3]) {
    std::ofstream out(path);
    if (!out) return false;
    out << "// Made by fontgen from the font pictures; change those, not this.\n"
           "#include \"fonts.h\"\n\n"
           "namespace mirtel {\n"
           "namespace {\n";
    for (int f = 0; f < 3; ++f) {
        const Shape& s = kShapes[f];
        int bpg = s.width * s.height / 8;
        out << "\nconst uint8_t k" << s.name << "Glyphs[" << fonts[f].glyphs.size() << "] = {\n";
        // The two header bytes, width and pages, get a line of their own ahead of the glyphs.
        write_bytes(out, fonts[f].glyphs.data(), 2, 2);
        for (int i = 0; i < kGlyphs; ++i) {
            int code = coding::glyph_code(i);
            // A backslash would continue the comment onto the bytes.
            bool plain = code > 0x20 && code != 0x5C && code != 0x7F;
            out << "    // " << hex2(code) << (plain ? " " + utf8_of(code) : "") << "\n";
            write_bytes(out, &fonts[f].glyphs[2 + i * bpg], bpg, 8);
        }
        out << "};\n";
        for (int p = 0; p < 2; ++p) {
            out << "\nconst uint8_t k" << s.name << (p ? "Upper" : "Lower") << "Signs["
                << kSigns * bpg << "] = {\n";
            for (int n = 0; n < kSigns; ++n) {
                out << "    // " << n + 1 << " " << kSignNames[n] << "\n";
                write_bytes(out, &fonts[f].signs[p][n * bpg], bpg, 8);
            }
            out << "};\n";
        }
    }
    out << "\n}  // namespace\n\nconst Font kFonts[3] = {\n";
    for (int f = 0; f < 3; ++f) {
        const Shape& s = kShapes[f];
        out << "    {k" << s.name << "Glyphs, k" << s.name << "LowerSigns, k" << s.name
            << "UpperSigns, " << (s.height == 16 ? 1 : 0) << ", " << s.width << ", "
            << s.width * s.height / 8 << "},\n";
    }
    out << "};\n\n}  // namespace mirtel\n";
    // Closing flushes what is still buffered, so the stream state tested next covers the last
    // writes too.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: fontgen OUTPUT.cpp MID.txt SMALL.txt TINY.txt\n");
        return 2;
    }
    static FontData fonts[3];
    bool ok = true;
    for (int f = 0; f < 3; ++f) {
        Reader reader(argv[2 + f], kShapes[f], fonts[f]);
        // read stands on the left of && so that the remaining fonts are still checked after one
        // has failed.
        ok = reader.read() && ok;
    }
    // Done before the result is looked at, so a failed run leaves no earlier table for the build
    // to pick up. A missing file is no error here.
    std::remove(argv[1]);
    if (!ok) return 1;
    if (!write_source(argv[1], fonts)) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        // Clears away a partly written file.
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
