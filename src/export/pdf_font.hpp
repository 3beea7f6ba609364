// One loaded TrueType face as text is shaped and drawn with it.
#pragma once

#include <cairo.h>
#include <hb.h>

#include <string>

namespace hl::pdf {

struct FontFace {
    std::string path;
    cairo_font_face_t* cairo = nullptr;
    hb_font_t* hb = nullptr;
    double units_per_em = 1000, ascender = 0, descender = 0, line_gap = 0;

    FontFace() = default;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace() {
        if (hb) hb_font_destroy(hb);
        if (cairo) cairo_font_face_destroy(cairo);
    }
};

}  // namespace hl::pdf
