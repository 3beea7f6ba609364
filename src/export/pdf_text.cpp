#include "export/pdf_text.hpp"

#include "model/utf8.hpp"

#include <hb.h>

namespace hl::pdf {

namespace {

struct Cluster {
    unsigned byte_begin, byte_end, glyph_begin, glyph_end;
    double advance;
    bool space;
};

struct Shaped {
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> pos;
    std::vector<Cluster> clusters;
};

// Longest piece of a segment shaped in one call, in bytes. HarfBuzz's time
// grows with the square of a run it cannot break (marks piled on one base,
// default ignorables it looks past), so a longer segment is shaped window by
// window. Each window but the last is kept only up to the last glyph in its
// middle half that HarfBuzz marks safe to break before, and the next window
// starts there: text with such places comes out as if shaped whole. A window
// without one (hostile text only) is kept whole.
constexpr size_t kShapeWindow = 1024;

// The script of the first character that has one; HarfBuzz guesses a buffer's
// script the same way, so every window is shaped as the whole segment would be.
hb_script_t segment_script(std::string_view seg) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    for (size_t i = 0; i < seg.size();) {
        const auto b = static_cast<unsigned char>(seg[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        hb_codepoint_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < len && i + k < seg.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(seg[i + k]) & 0x3F);
        i += len;
        const hb_script_t sc = hb_unicode_script(uf, cp);
        if (sc != HB_SCRIPT_COMMON && sc != HB_SCRIPT_INHERITED && sc != HB_SCRIPT_UNKNOWN) return sc;
    }
    return HB_SCRIPT_INVALID;
}

// A window's end at or before pos, on a character boundary after start.
size_t window_end(std::string_view seg, size_t start, size_t pos) {
    if (pos >= seg.size()) return seg.size();
    size_t e = pos;
    while (e > start + 1 && (static_cast<unsigned char>(seg[e]) & 0xC0) == 0x80) --e;
    return e;
}

// seg is valid UTF-8; cluster byte offsets are seg's.
Shaped shape(const FontFace& face, std::string_view seg, double scale) {
    Shaped out;
    if (seg.empty()) return out;
    const hb_script_t script = segment_script(seg);
    hb_buffer_t* buf = hb_buffer_create();
    size_t pos = 0;
    while (pos < seg.size()) {
        const size_t end = window_end(seg, pos, pos + kShapeWindow);
        hb_buffer_clear_contents(buf);
        // The whole segment goes in as context; only [pos, end) is shaped.
        hb_buffer_add_utf8(buf, seg.data(), static_cast<int>(seg.size()), static_cast<unsigned>(pos),
                           static_cast<int>(end - pos));
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buf);
        if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buf, script);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_shape(face.hb, buf, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* gpos = hb_buffer_get_glyph_positions(buf, &n);

        unsigned take = n;
        size_t next = end;
        if (end < seg.size()) {
            const size_t lo = pos + (end - pos) / 4, hi = end - (end - pos) / 4;
            for (unsigned i = n; i-- > 1;) {
                if (info[i].cluster < lo) break;
                if (info[i].cluster > hi || info[i].cluster == info[i - 1].cluster) continue;
                if (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) continue;
                take = i;
                next = info[i].cluster;
                break;
            }
        }

        for (unsigned i = 0; i < take; ++i) {
            if (i == 0 || info[i].cluster != info[i - 1].cluster) {
                // A window's first cluster starts where the window does.
                unsigned b = i == 0 ? static_cast<unsigned>(pos) : info[i].cluster;
                out.clusters.push_back({b, 0, 0, 0, 0, false});
                out.clusters.back().glyph_begin = static_cast<unsigned>(out.info.size());
            }
            out.info.push_back(info[i]);
            out.pos.push_back(gpos[i]);
            Cluster& c = out.clusters.back();
            c.glyph_end = static_cast<unsigned>(out.info.size());
            c.advance += gpos[i].x_advance * scale;
        }
        pos = next;
    }
    hb_buffer_destroy(buf);

    for (size_t k = 0; k < out.clusters.size(); ++k) {
        Cluster& c = out.clusters[k];
        c.byte_end = k + 1 < out.clusters.size() ? out.clusters[k + 1].byte_begin : static_cast<unsigned>(seg.size());
        c.space = c.byte_end - c.byte_begin == 1 && seg[c.byte_begin] == ' ';
    }
    return out;
}

Line make_line(const FontFace& face, double size, std::string_view seg, const Shaped& sh, size_t cb, size_t ce) {
    Line line;
    line.face = &face;
    line.size = size;
    if (cb >= ce) return line;
    const double scale = size / face.units_per_em;
    const unsigned byte0 = sh.clusters[cb].byte_begin;
    line.text.assign(seg.substr(byte0, sh.clusters[ce - 1].byte_end - byte0));
    double pen = 0;
    for (size_t k = cb; k < ce; ++k) {
        const Cluster& c = sh.clusters[k];
        for (unsigned g = c.glyph_begin; g < c.glyph_end; ++g) {
            line.glyphs.push_back({sh.info[g].codepoint, pen + sh.pos[g].x_offset * scale, -sh.pos[g].y_offset * scale});
            pen += sh.pos[g].x_advance * scale;
        }
        line.clusters.push_back({static_cast<int>(c.byte_end - c.byte_begin), static_cast<int>(c.glyph_end - c.glyph_begin)});
    }
    line.width = pen;
    return line;
}

bool is_noncharacter(UChar32 c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        const UChar32 c = utf8::next_char(text, i, len);
        if (c < 0 || is_noncharacter(c))
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

std::vector<Line> set_text(const FontFace& face, double size, std::string_view raw, double width) {
    // Whole characters only for shaping and the PDF's text mapping.
    const std::string text = printable_text(raw);
    const double scale = size / face.units_per_em;
    std::vector<Line> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view seg(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
        if (!seg.empty() && seg.back() == '\r') seg.remove_suffix(1);
        Shaped sh = shape(face, seg, scale);
        const auto& cl = sh.clusters;
        const size_t n = cl.size();
        if (n == 0) lines.push_back(make_line(face, size, seg, sh, 0, 0));
        size_t i = 0;
        while (i < n) {
            const size_t ls = i;
            double w = 0;
            size_t last_space = std::string::npos;  // a space after some content
            bool content = false;
            size_t j = i;
            for (; j < n; ++j) {
                if (j > ls && w + cl[j].advance > width + kEps) break;
                if (cl[j].space) {
                    if (content) last_space = j;
                } else {
                    content = true;
                }
                w += cl[j].advance;
            }
            if (j == n) {
                lines.push_back(make_line(face, size, seg, sh, ls, n));
                break;
            }
            size_t end, next;
            if (cl[j].space) {
                end = j;
                next = j;
            } else if (last_space != std::string::npos) {
                end = last_space;
                next = last_space;
            } else {
                end = j;  // the word alone is wider than the line
                next = j;
            }
            while (end > ls + 1 && cl[end - 1].space) --end;
            lines.push_back(make_line(face, size, seg, sh, ls, end));
            while (next < n && cl[next].space) ++next;
            i = next;
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace hl::pdf
