// Text: a text shaped with HarfBuzz in one face and size and broken into
// lines of a width.
#pragma once

#include "export/pdf_font.hpp"

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

namespace hl::pdf {

// Lengths in points closer than this are equal.
inline constexpr double kEps = 1e-6;

// One set line: glyphs with x relative to the line's start and y relative to
// its baseline, the line's text and the glyph/text clusters that tie them.
struct Line {
    const FontFace* face = nullptr;
    double size = 0;
    std::string text;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    double width = 0;
};

// The text as the PDF can carry it: every ill-formed sequence and every
// character cairo refuses (the noncharacters U+FDD0..U+FDEF and those ending
// in FFFE or FFFF) becomes U+FFFD; everything else stays as it is.
std::string printable_text(std::string_view text);

// Breaks one text into lines no wider than width: at line feeds, at spaces
// (the spaces at a break are dropped), and inside a word only when the word
// alone is wider than the line. The text is set as printable_text gives it. Every line holds at least one character, so
// nothing is lost; an empty text is one empty line.
std::vector<Line> set_text(const FontFace& face, double size, std::string_view raw, double width);

}  // namespace hl::pdf
