// Writes the recogniser's look-up tables (recognise_table.h) from the fonts:
//
//   recognise_tablegen OUTPUT.cpp
//
// Every glyph bare and with each of the ten signs in its lower- and upper-case
// placement, the small capitals squashed under a sign above them as the text
// calls draw them. Images that several glyphs share read as all of them; of
// the drawings of one image only the likeliest count (a bare glyph before a
// dotted i or j, before a glyph with a sign).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "display_coding.h"
#include "fonts.h"
#include "recognise_table.h"

namespace {

using mirtel::CellKey;
using mirtel::Reading;
namespace coding = mirtel::coding;

struct Candidate {
    CellKey key;
    unsigned rank;  // lower ranks are the likelier drawings of the image
    uint8_t code;
};

std::vector<mirtel::RecogniserEntry> build_table(unsigned font) {
    const mirtel::Font& f = mirtel::kFonts[font];
    const unsigned n = f.bytes_per_glyph;
    const uint8_t* glyphs = f.glyphs + 2;
    std::vector<Candidate> all;
    uint8_t cell[32];
    for (unsigned g = 0; g < coding::kGlyphCount; ++g) {
        const uint8_t code = coding::glyph_code(g);
        const uint8_t* glyph = glyphs + g * n;
        all.push_back({mirtel::make_cell_key(glyph, n, false), 0, code});
        for (unsigned s = 1; s <= coding::kSignCount; ++s) {
            for (int upper = 0; upper < 2; ++upper) {
                std::memcpy(cell, glyph, n);
                const uint8_t* images = upper ? f.upper_signs : f.lower_signs;
                if (upper && coding::sign_above(s) && font == mirtel::kFontSmall) {
                    coding::squash_glyph(cell, f.width);
                    coding::squash_glyph(cell, f.width);
                }
                for (unsigned i = 0; i < n; ++i) cell[i] |= images[(s - 1) * n + i];
                // The dotted i and j are how they are drawn on their own.
                bool dotted = s == 4 && !upper && (code == 'i' || code == 'j');
                all.push_back({mirtel::make_cell_key(cell, n, false), dotted ? 1u : 2u, code});
            }
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        return a.key < b.key || (a.key == b.key && a.rank < b.rank);
    });
    std::vector<mirtel::RecogniserEntry> table;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        Reading r;
        for (; j < all.size() && all[j].key == all[i].key; ++j)
            if (all[j].rank == all[i].rank) r.add(all[j].code);
        if (r.blank()) r = Reading{' '};
        table.push_back({all[i].key, r});
        i = j;
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recognise_tablegen OUTPUT.cpp\n");
        return 2;
    }
    std::ofstream out(argv[1]);
    out << "// Made by recognise_tablegen from the fonts; do not edit.\n"
           "#include \"recognise_table.h\"\n\nnamespace mirtel {\nnamespace {\n\n";
    static const char* const kNames[3] = {"kMid", "kSmall", "kTiny"};
    size_t counts[3];
    uint32_t masks[3];
    for (unsigned font = 0; font < 3; ++font) {
        std::vector<mirtel::RecogniserEntry> table = build_table(font);
        counts[font] = table.size();
        out << "constexpr RecogniserEntry " << kNames[font] << "[] = {\n";
        char line[160];
        for (const mirtel::RecogniserEntry& e : table) {
            const Reading& r = e.reading;
            std::snprintf(line, sizeof line,
                          "    {{0x%016llXull, 0x%016llXull}, {%u, {%u, %u}, {%u, %u}}},\n",
                          static_cast<unsigned long long>(e.key.lo),
                          static_cast<unsigned long long>(e.key.hi), r.other, r.latin[0],
                          r.latin[1], r.cyrillic[0], r.cyrillic[1]);
            out << line;
        }
        out << "};\n\n";
        // The index: twice as many slots as images at least, so that a
        // look-up seldom walks on.
        if (table.size() >= 0xFFFF) {
            std::fprintf(stderr, "recognise_tablegen: %zu images do not fit a 16-bit index\n",
                         table.size());
            return 1;
        }
        uint32_t slots = 1;
        while (slots < 2 * table.size()) slots *= 2;
        masks[font] = slots - 1;
        std::vector<uint16_t> index(slots, 0);
        for (size_t i = 0; i < table.size(); ++i) {
            uint32_t slot = mirtel::cell_key_slot(table[i].key, slots - 1);
            while (index[slot]) slot = (slot + 1) & (slots - 1);
            index[slot] = static_cast<uint16_t>(i + 1);
        }
        out << "constexpr uint16_t " << kNames[font] << "Index[] = {";
        for (size_t i = 0; i < index.size(); ++i)
            out << (i % 16 ? " " : "\n    ") << index[i] << ",";
        out << "\n};\n\n";
    }
    out << "}  // namespace\n\nconst RecogniserFont kRecogniserFonts[3] = {\n";
    for (unsigned font = 0; font < 3; ++font) {
        const mirtel::Font& f = mirtel::kFonts[font];
        out << "    {" << kNames[font] << ", " << counts[font] << ", " << unsigned(f.width) << ", "
            << unsigned(f.page_shift) << ", " << kNames[font] << "Index, " << masks[font] << "},\n";
    }
    out << "};\n\n}  // namespace mirtel\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "recognise_tablegen: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
