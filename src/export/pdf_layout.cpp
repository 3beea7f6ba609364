#include "export/pdf_layout.hpp"

#include "export/output_path.hpp"
#ifndef _WIN32
#include "export/secure_file.hpp"
#endif

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace hl::pdf {

namespace fs = std::filesystem;

std::string path_text(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// ---------------------------------------------------------------------------
// Faces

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

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kEps = 1e-6;
constexpr double kA4Width = 210 * kPtPerMm;
constexpr double kA4Height = 297 * kPtPerMm;
constexpr double kLineWidth = 0.5;
constexpr const char* kNoRoom = "Could not fit an element on a new page";

double mm(double v) { return v * kPtPerMm; }

// What cairo keeps alive for as long as it holds the face (its own font
// caches may outlive the document): FreeType's face and the file's bytes.
struct FtHold {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_blob_t* file = nullptr;
};

void release_ft_hold(void* p) {
    auto* h = static_cast<FtHold*>(p);
    if (h->face) FT_Done_Face(h->face);
    if (h->library) FT_Done_FreeType(h->library);
    hb_blob_destroy(h->file);
    delete h;
}

const cairo_user_data_key_t kFtHoldKey{};

std::string ft_error_text(FT_Error err) {
    if (const char* s = FT_Error_String(err)) return s;
    char buf[48];
    std::snprintf(buf, sizeof buf, "FreeType error 0x%02x", static_cast<unsigned>(err));
    return buf;
}

#ifdef _WIN32
std::FILE* open_file(const fs::path& path, const char* mode) {
    std::wstring m(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), m.c_str());
}
#endif

// The file opened once and mapped (HarfBuzz reads it whole only where it
// cannot map it); FreeType and HarfBuzz both read these bytes, and only the
// parts they need are ever brought in.
Result<std::shared_ptr<const FontFace>> load_face(const fs::path& path) {
    auto face = std::make_shared<FontFace>();
    face->path = path_text(path);
    auto bad = [&](const std::string& why) { return Err{"Failed to parse font file " + face->path + ": " + why}; };
    hb_blob_t* file = hb_blob_create_from_file_or_fail(face->path.c_str());
    if (!file) return Err{"Failed to open font file " + face->path};
    unsigned size = 0;
    const char* bytes = hb_blob_get_data(file, &size);
    if (size == 0) {
        hb_blob_destroy(file);
        return bad("the file is empty");
    }

    auto* hold = new FtHold{};
    hold->file = file;
    if (FT_Error e = FT_Init_FreeType(&hold->library)) {
        release_ft_hold(hold);
        return bad(ft_error_text(e));
    }
    if (FT_Error e = FT_New_Memory_Face(hold->library, reinterpret_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(size),
                                        0, &hold->face)) {
        release_ft_hold(hold);
        return bad(ft_error_text(e));
    }
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(hold->face, FT_SFNT_HHEA));
    if (!FT_IS_SFNT(hold->face) || !hhea || hold->face->units_per_EM == 0) {
        release_ft_hold(hold);
        return bad("not a TrueType font");
    }
    face->units_per_em = hold->face->units_per_EM;
    face->ascender = hhea->Ascender;
    face->descender = hhea->Descender;
    face->line_gap = hhea->Line_Gap;

    // HarfBuzz reads the same bytes; glyph ids are the font's own, as for cairo.
    hb_face_t* hb_face = hb_face_create(file, 0);
    face->hb = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    int upem = static_cast<int>(face->units_per_em);
    hb_font_set_scale(face->hb, upem, upem);

    face->cairo = cairo_ft_font_face_create_for_ft_face(hold->face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_set_user_data(face->cairo, &kFtHoldKey, hold, &release_ft_hold) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face->cairo);
        face->cairo = nullptr;
        release_ft_hold(hold);
        return bad("cannot create the face");
    }
    return std::shared_ptr<const FontFace>(std::move(face));
}

// ---------------------------------------------------------------------------
// Text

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

// Breaks one text into lines no wider than width: at line feeds, at spaces
// (the spaces at a break are dropped), and inside a word only when the word
// alone is wider than the line. Every line holds at least one character, so
// nothing is lost; an empty text is one empty line.
std::vector<Line> set_text(const FontFace& face, double size, std::string_view raw, double width) {
    // Whole characters only for shaping and the PDF's text mapping.
    const std::string text = exportfs::lossy_utf8(raw);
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

// ---------------------------------------------------------------------------
// Page flow

struct Metrics {
    double height;         // line height
    double baseline;       // baseline below the line's top
};

// size x (ascender - descender + line gap) / units per em, times the spacing.
double line_height_of(const FontFace& f, double sz, double spacing) {
    return sz * (f.ascender - f.descender + f.line_gap) / f.units_per_em * spacing;
}

class Flow {
public:
    Flow(cairo_t* cr, double left, double top, double width, double height)
        : cr_(cr), left_(left), top_(top), width_(width), height_(height) {}

    double left() const { return left_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double y() const { return y_; }
    double remaining() const { return height_ - y_; }
    bool fresh() const { return y_ <= kEps && !content_; }
    void advance(double h) { y_ += h; }

    // Ends the page when something is on it; the next element starts at the top.
    void new_page() {
        if (content_) cairo_show_page(cr_);
        y_ = 0;
        content_ = false;
    }
    // Makes room for h at the current position, on a new page when needed.
    Result<void> fit(double h) {
        if (y_ + h <= height_ + kEps) return {};
        new_page();
        if (h > height_ + kEps) return Err{kNoRoom};
        return {};
    }

    void draw_line(const Line& line, double x, double baseline_y) {
        content_ = true;
        if (line.glyphs.empty()) return;
        std::vector<cairo_glyph_t> g = line.glyphs;
        for (auto& gl : g) {
            gl.x += x;
            gl.y += top_ + baseline_y;
        }
        cairo_set_font_face(cr_, line.face->cairo);
        cairo_set_font_size(cr_, line.size);
        cairo_show_text_glyphs(cr_, line.text.data(), static_cast<int>(line.text.size()), g.data(),
                               static_cast<int>(g.size()), line.clusters.data(), static_cast<int>(line.clusters.size()),
                               cairo_text_cluster_flags_t(0));
    }
    void rule(double x0, double y0, double x1, double y1) {
        content_ = true;
        cairo_move_to(cr_, x0, top_ + y0);
        cairo_line_to(cr_, x1, top_ + y1);
        cairo_stroke(cr_);
    }

private:
    cairo_t* cr_;
    double left_, top_, width_, height_;
    double y_ = 0;
    bool content_ = false;
};

struct Renderer {
    const FontFamily& family;
    double default_size;
    double spacing;
    Flow& flow;
    cairo_t* cr;
    std::unordered_map<const Paragraph*, double> heights{};

    const FontFace& face(const Style& s) const { return s.bold ? *family.bold : *family.regular; }
    double size(const Style& s) const { return s.size.value_or(default_size); }
    Metrics metrics(const FontFace& f, double sz) const {
        const double h = line_height_of(f, sz, spacing);
        double glyph_box = sz * (f.ascender - f.descender) / f.units_per_em;
        return {h, (h - glyph_box) / 2 + sz * f.ascender / f.units_per_em};
    }

    void space_above(double mm_top) { flow.advance(mm(mm_top)); }

    // Height of a paragraph set at the full width, margins included; each
    // kept paragraph is measured once however many runs it is part of.
    double paragraph_height(const Paragraph& p) {
        if (auto it = heights.find(&p); it != heights.end()) return it->second;
        const FontFace& f = face(p.style);
        const double sz = size(p.style);
        const double lw = std::max(1.0, flow.width() - mm(p.margins.left) - mm(p.margins.right));
        const double h =
            mm(p.margins.top) + set_text(f, sz, p.text, lw).size() * metrics(f, sz).height + mm(p.margins.bottom);
        heights.emplace(&p, h);
        return h;
    }
    double line_of(const Paragraph& p) const { return metrics(face(p.style), size(p.style)).height; }
    // A table row's first line in every cell, with the padding above it.
    double row_lead(const std::vector<Paragraph>& row) const {
        double h = 0;
        for (const auto& c : row) h = std::max(h, mm(c.margins.top) + line_of(c));
        return h;
    }
    // A row of one line per cell (a header row), padding included.
    double row_height(const std::vector<Paragraph>& row) const {
        double h = 0;
        for (const auto& c : row) h = std::max(h, mm(c.margins.top) + line_of(c) + mm(c.margins.bottom));
        return h;
    }
    // Room an element needs down to the foot of its first line; for a table
    // its first row and the first line of the row after it.
    double lead(const Element& e) const {
        if (const auto* p = std::get_if<Paragraph>(&e)) return mm(p->margins.top) + line_of(*p);
        if (const auto* l = std::get_if<NumberedList>(&e))
            return mm(l->margins.top) + (l->items.empty() ? 0 : mm(l->items[0].margins.top) + line_of(l->items[0]));
        if (const auto* t = std::get_if<FramedTable>(&e)) {
            const auto& rows = t->rows();
            if (rows.empty()) return mm(t->margins.top);
            if (rows.size() == 1) return mm(t->margins.top) + row_lead(rows[0]);
            return mm(t->margins.top) + row_height(rows[0]) + row_lead(rows[1]);
        }
        if (const auto* b = std::get_if<LineBreak>(&e)) return b->lines * metrics(*family.regular, default_size).height;
        return 0;
    }

    // Before a paragraph kept with the next element: when the run of kept
    // paragraphs from i on and the first line of what follows them do not
    // fit below the current position but fit on a page, start a new page.
    void keep_with_next(const std::vector<Element>& elements, size_t i) {
        double need = 0;
        size_t j = i;
        for (; j < elements.size(); ++j) {
            const auto* p = std::get_if<Paragraph>(&elements[j]);
            if (!p || !p->keep_with_next) break;
            need += paragraph_height(*p);
        }
        if (j < elements.size()) need += lead(elements[j]);
        if (!flow.fresh() && flow.y() + need > flow.height() + kEps && need <= flow.height() + kEps) flow.new_page();
    }

    // Sets a paragraph at x within width; calls on_first(baseline) when its
    // first line has been placed.
    template <class OnFirst>
    Result<void> paragraph(const Paragraph& p, double x, double width, OnFirst on_first) {
        space_above(p.margins.top);
        const FontFace& f = face(p.style);
        const double sz = size(p.style);
        const Metrics m = metrics(f, sz);
        const double lx = x + mm(p.margins.left);
        const double lw = std::max(1.0, width - mm(p.margins.left) - mm(p.margins.right));
        auto lines = set_text(f, sz, p.text, lw);
        for (size_t i = 0; i < lines.size(); ++i) {
            TRY(flow.fit(m.height));
            if (i == 0) on_first(flow.y() + m.baseline);
            double dx = p.align == Align::Center ? std::max(0.0, (lw - lines[i].width) / 2) : 0;
            flow.draw_line(lines[i], lx + dx, flow.y() + m.baseline);
            flow.advance(m.height);
        }
        flow.advance(mm(p.margins.bottom));
        return {};
    }

    Result<void> operator()(const Paragraph& p) { return paragraph(p, flow.left(), flow.width(), [](double) {}); }

    Result<void> operator()(const NumberedList& list) {
        space_above(list.margins.top);
        const double x = flow.left() + mm(list.margins.left);
        const double w = flow.width() - mm(list.margins.left) - mm(list.margins.right);
        const FontFace& lf = face(list.style);
        const double lsz = size(list.style);
        for (size_t i = 0; i < list.items.size(); ++i) {
            Line label = set_text(lf, lsz, std::to_string(i + 1) + ".", std::numeric_limits<double>::max()).front();
            TRY(paragraph(list.items[i], x + mm(10), w - mm(10),
                          [&](double baseline) { flow.draw_line(label, x + mm(8) - label.width, baseline); }));
        }
        flow.advance(mm(list.margins.bottom));
        return {};
    }

    Result<void> operator()(const FramedTable& t) {
        space_above(t.margins.top);
        const double x = flow.left() + mm(t.margins.left);
        const double w = flow.width() - mm(t.margins.left) - mm(t.margins.right);
        double total = 0;
        for (double wt : t.weights()) total += wt;
        std::vector<double> edges{x};
        for (double wt : t.weights()) edges.push_back(edges.back() + (total > 0 ? w * wt / total : 0));
        cairo_set_line_width(cr, kLineWidth);
        for (const auto& row : t.rows()) TRY(table_row(row, edges));
        flow.advance(mm(t.margins.bottom));
        return {};
    }

    Result<void> operator()(const LineBreak& b) {
        flow.advance(b.lines * metrics(*family.regular, default_size).height);
        return {};
    }

    Result<void> operator()(const PageBreak&) {
        flow.new_page();
        return {};
    }

    struct CellSet {
        const Paragraph* p;
        std::vector<Line> lines;
        Metrics m;
        double top, bottom, x, w;
        size_t next = 0;
    };

    Result<void> table_row(const std::vector<Paragraph>& row, const std::vector<double>& edges) {
        std::vector<CellSet> cells;
        for (size_t c = 0; c < row.size(); ++c) {
            const Paragraph& p = row[c];
            const FontFace& f = face(p.style);
            const double sz = size(p.style);
            const double cx = edges[c] + mm(p.margins.left);
            const double cw = std::max(1.0, edges[c + 1] - edges[c] - mm(p.margins.left) - mm(p.margins.right));
            cells.push_back({&p, set_text(f, sz, p.text, cw), metrics(f, sz), mm(p.margins.top), mm(p.margins.bottom), cx,
                             cw});
        }
        bool first = true;
        while (true) {
            double lines_need = 0, need = 0;
            for (const auto& c : cells) {
                double h = (first ? c.top : 0) + (c.lines.size() - c.next) * c.m.height;
                lines_need = std::max(lines_need, h);
                need = std::max(need, h + c.bottom);
            }
            if (flow.y() + lines_need <= flow.height() + kEps) {
                // The rest of the row fits; padding below is cut at the page's end.
                double slice = std::max(lines_need, std::min(need, flow.remaining()));
                draw_slice(cells, edges, first, true, slice, cells_all_lines(cells));
                flow.advance(slice);
                return {};
            }
            std::vector<size_t> take(cells.size(), 0);
            bool any = false;
            double slice = 0;
            for (size_t k = 0; k < cells.size(); ++k) {
                const auto& c = cells[k];
                double start = first ? c.top : 0;
                double room = flow.remaining() - start;
                size_t fits = room > 0 ? static_cast<size_t>(std::floor(room / c.m.height + kEps)) : 0;
                take[k] = std::min(fits, c.lines.size() - c.next);
                if (take[k] > 0) any = true;
                slice = std::max(slice, start + take[k] * c.m.height);
            }
            if (!any) {
                if (flow.fresh()) return Err{kNoRoom};
                flow.new_page();
                continue;
            }
            draw_slice(cells, edges, first, false, slice, take);
            flow.new_page();
            first = false;
        }
    }

    static std::vector<size_t> cells_all_lines(const std::vector<CellSet>& cells) {
        std::vector<size_t> t;
        for (const auto& c : cells) t.push_back(c.lines.size() - c.next);
        return t;
    }

    void draw_slice(std::vector<CellSet>& cells, const std::vector<double>& edges, bool first, bool last, double slice,
                    const std::vector<size_t>& take) {
        const double y0 = flow.y();
        for (size_t k = 0; k < cells.size(); ++k) {
            auto& c = cells[k];
            double y = y0 + (first ? c.top : 0);
            for (size_t i = 0; i < take[k]; ++i, ++c.next) {
                const Line& line = c.lines[c.next];
                double dx = c.p->align == Align::Center ? std::max(0.0, (c.w - line.width) / 2) : 0;
                flow.draw_line(line, c.x + dx, y + c.m.baseline);
                y += c.m.height;
            }
        }
        for (double ex : edges) flow.rule(ex, y0, ex, y0 + slice);
        if (first) flow.rule(edges.front(), y0, edges.back(), y0);
        if (last) flow.rule(edges.front(), y0 + slice, edges.back(), y0 + slice);
    }
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Result<FontFamily> load_font_family(const fs::path& dir, std::string_view family, bool bold_is_regular) {
    const std::string base(family);
    FontFamily fam;
    fam.regular = TRY(load_face(dir / (base + "-Regular.ttf")));
    // One face drawn in both styles also goes into the PDF once.
    fam.bold = fam.regular;
    if (!bold_is_regular) fam.bold = TRY(load_face(dir / (base + "-Bold.ttf")));
    return fam;
}

Result<void> FramedTable::push_row(std::vector<Paragraph> cells) {
    if (cells.size() != weights_.size())
        return Err{"Expected " + std::to_string(weights_.size()) + " elements in table row, received " +
                   std::to_string(cells.size())};
    rows_.push_back(std::move(cells));
    return {};
}

Document::Document(FontFamily family) : family_(std::move(family)) {}

double Document::line_height(bool bold, double size_pt) const {
    return line_height_of(bold ? *family_.bold : *family_.regular, size_pt, line_spacing_);
}

Result<std::string> Document::render() const {
    if (!family_.regular || !family_.bold) return Err{"the font family has no regular or bold face"};
    std::string out;
    // Released before `out`, on every way out.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&append_bytes, &out, kA4Width, kA4Height), &cairo_surface_destroy);
    if (cairo_status_t st = cairo_surface_status(surface.get()); st != CAIRO_STATUS_SUCCESS)
        return Err{"Failed to create document: " + std::string(cairo_status_to_string(st))};
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title_.c_str());
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr.get(), opts);
    cairo_font_options_destroy(opts);

    const double margin = mm(page_margin_mm_);
    Flow flow(cr.get(), margin, margin, kA4Width - 2 * margin, kA4Height - 2 * margin);
    Renderer r{family_, font_size_, line_spacing_, flow, cr.get()};
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (const auto* p = std::get_if<Paragraph>(&elements_[i]); p && p->keep_with_next)
            r.keep_with_next(elements_, i);
        TRY(std::visit(r, elements_[i]));
    }
    // Finishing emits the last page.
    cairo_status_t st = cairo_status(cr.get());
    cr.reset();
    cairo_surface_finish(surface.get());
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface.get());
    surface.reset();
    if (st != CAIRO_STATUS_SUCCESS) return Err{std::string("Failed to save document: ") + cairo_status_to_string(st)};
    return out;
}

Result<void> Document::render_to_file(const fs::path& path) const {
    const std::string bytes = TRY(render());
#ifdef _WIN32
    std::FILE* f = open_file(path, "wb");
    if (!f) return Err{"Could not create file " + path_text(path) + ": " + std::strerror(errno)};
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    bool failed = written != bytes.size() || std::fflush(f) != 0;
    int err = errno;
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed) return Err{std::string("Failed to save document: ") + std::strerror(err)};
#else
    // Whole or not at all: a failed write keeps the file that was there.
    auto written = securefile::replace_file(path.string(), bytes, ".hearthlog-pdf-");
    if (!written && !written.error().opened)
        return Err{"Could not create file " + path_text(path) + ": " + std::strerror(written.error().error)};
    if (!written) return Err{std::string("Failed to save document: ") + std::strerror(written.error().error)};
#endif
    return {};
}

}  // namespace hl::pdf
