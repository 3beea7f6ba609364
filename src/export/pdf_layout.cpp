/*
 * Lays out a list of paragraphs, numbered lists, framed tables and breaks on A4 pages through
 * cairo's PDF surface, collecting the PDF bytes in a string. Document::render builds a Flow, which
 * tracks the vertical position inside the page's content box and emits pages. It also builds a
 * Renderer, which std::visit applies to each element; the Renderer shapes text with set_text and
 * draws it through the Flow. Before each paragraph marked keep_with_next, the Renderer may start a
 * new page so that the paragraph stays with the next element. Table rows split line by line across
 * pages. Errors pass up through Result and TRY, and render_to_file writes the finished bytes to a
 * path.
 */
#include "export/pdf_layout.hpp"

#include "export/pdf_font.hpp"
#include "export/pdf_text.hpp"
#ifndef _WIN32
#include "export/secure_file.hpp"
#endif

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace hl::pdf {

namespace fs = std::filesystem;

// The UTF-8 code units are copied byte for byte into a std::string; the cast compiles whether
// u8string yields char or char8_t units.
std::string path_text(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

namespace {

// 72 points to the inch and 25.4 mm to the inch give about 2.835 pt per mm, so A4 (210 × 297 mm)
// is about 595.3 × 841.9 pt.
constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kA4Width = 210 * kPtPerMm;
constexpr double kA4Height = 297 * kPtPerMm;
// Stroke width in points for table rules, set on the context once per table.
constexpr double kLineWidth = 0.5;
constexpr const char* kNoRoom = "Could not fit an element on a new page";

double mm(double v) { return v * kPtPerMm; }

#ifdef _WIN32
// The mode is widened one char at a time, which suits ASCII modes such as "wb"; the path is
// already wide on Windows.
std::FILE* open_file(const fs::path& path, const char* mode) {
    std::wstring m(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), m.c_str());
}
#endif

struct Metrics {
    double height;         // line height
    double baseline;       // baseline below the line's top
};

// size x (ascender - descender + line gap) / units per em, times the spacing.
double line_height_of(const FontFace& f, double sz, double spacing) {
    // Example: size 12, ascender 800, descender -200, line gap 200, 1000 units per em and spacing
    // 1 give 12 × 1200 / 1000 = 14.4 pt.
    return sz * (f.ascender - f.descender + f.line_gap) / f.units_per_em * spacing;
}

// y_ is measured down from the top of the content box, and drawing adds top_ to it. x is not
// offset, so callers pass absolute page x. content_ records whether anything was drawn on the
// current page.
class Flow {
public:
    Flow(cairo_t* cr, double left, double top, double width, double height)
        : cr_(cr), left_(left), top_(top), width_(width), height_(height) {}

    double left() const { return left_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double y() const { return y_; }
    double remaining() const { return height_ - y_; }
    // True only at the top of a page that has nothing drawn on it; kEps absorbs rounding in y_.
    bool fresh() const { return y_ <= kEps && !content_; }
    // Not checked against the page height; a later fit starts a new page when y_ has run past the
    // bottom.
    void advance(double h) { y_ += h; }

    // Ends the page when something is on it; the next element starts at the top.
    void new_page() {
        // An empty page is never shown, so a PageBreak right after a page has ended adds no blank
        // page. Spacing already advanced on an empty page is dropped.
        if (content_) cairo_show_page(cr_);
        y_ = 0;
        content_ = false;
    }
    // Makes room for h at the current position, on a new page when needed.
    Result<void> fit(double h) {
        // Example: height 770, y 760, h 14 overflows, so a new page starts and the element goes at
        // y 0. Only an h taller than a whole page fails, after the page has ended.
        if (y_ + h <= height_ + kEps) return {};
        new_page();
        if (h > height_ + kEps) return Err{kNoRoom};
        return {};
    }

    void draw_line(const Line& line, double x, double baseline_y) {
        // Set before the empty check, so even an empty line marks the page as used.
        content_ = true;
        if (line.glyphs.empty()) return;
        // Line glyphs are relative to a pen at 0 on the baseline; a copy is shifted so that the
        // line can be drawn again (list labels).
        std::vector<cairo_glyph_t> g = line.glyphs;
        for (auto& gl : g) {
            gl.x += x;
            gl.y += top_ + baseline_y;
        }
        cairo_set_font_face(cr_, line.face->cairo);
        cairo_set_font_size(cr_, line.size);
        // Passing the UTF-8 text and clusters lets the PDF map glyphs back to text; flag 0 means
        // clusters run forward.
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

// Visitor for Element. heights caches paragraph measurements by address, which stays valid because
// elements_ does not change during render.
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
        // The baseline centres the glyph box (ascender to descender) in the line height, then
        // drops by the ascender. With the numbers above: (14.4 − 12) / 2 + 9.6 = 10.8 pt.
        return {h, (h - glyph_box) / 2 + sz * f.ascender / f.units_per_em};
    }

    // Advances without fit, so top margins may run past the page end; the next fit handles it.
    void space_above(double mm_top) { flow.advance(mm(mm_top)); }

    // Height of a paragraph set at the full width, margins included; each
    // kept paragraph is measured once however many runs it is part of.
    double paragraph_height(const Paragraph& p) {
        if (auto it = heights.find(&p); it != heights.end()) return it->second;
        const FontFace& f = face(p.style);
        const double sz = size(p.style);
        // The width is kept at least 1 pt so set_text always gets a positive width when the
        // margins exceed the available width.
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
            // A first row of one line per cell (a header) plus the next row's first line, so a
            // heading does not end a page with only the table head.
            return mm(t->margins.top) + row_height(rows[0]) + row_lead(rows[1]);
        }
        // A break needs its whole height.
        if (const auto* b = std::get_if<LineBreak>(&e)) return b->lines * metrics(*family.regular, default_size).height;
        return 0;
    }

    // Before a paragraph kept with the next element: when the run of kept
    // paragraphs from i on and the first line of what follows them do not
    // fit below the current position but fit on a page, start a new page.
    void keep_with_next(const std::vector<Element>& elements, size_t i) {
        // The render loop calls this for each kept paragraph of a run, so later calls re-measure
        // what is left; the cache keeps that cheap.
        double need = 0;
        size_t j = i;
        for (; j < elements.size(); ++j) {
            const auto* p = std::get_if<Paragraph>(&elements[j]);
            if (!p || !p->keep_with_next) break;
            need += paragraph_height(*p);
        }
        if (j < elements.size()) need += lead(elements[j]);
        // Example: y 700, height 770, need 90 → new page. A run taller than a page is set from
        // where it stands, breaking where it must.
        if (!flow.fresh() && flow.y() + need > flow.height() + kEps && need <= flow.height() + kEps) flow.new_page();
    }

    // Sets a paragraph at x within width; calls on_first(baseline) when its
    // first line has been placed.
    template <class OnFirst>
    Result<void> paragraph(const Paragraph& p, double x, double width, OnFirst on_first) {
        // Each line is fitted on its own, so a paragraph can split across pages. on_first gets the
        // baseline after the fit, so a list label lands on the same page as its first line.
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
            // The offset is clamped at zero for a line wider than the text width.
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
            // Shaped at unlimited width, so the label is one line; set_text gives at least one
            // line for any text, so front() has an element.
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
        // Edges are the cumulative column bounds. Example: w 100, weights {1, 3} → x, x+25, x+100.
        // With a zero total, every edge stays at x.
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

    // Per-cell state while a row is split: next is the first line not yet drawn; top and bottom
    // are padding in points.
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
                // Top padding counts only in the row's first slice.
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
                // kEps keeps a room of exactly n lines from flooring to n − 1 through rounding.
                size_t fits = room > 0 ? static_cast<size_t>(std::floor(room / c.m.height + kEps)) : 0;
                take[k] = std::min(fits, c.lines.size() - c.next);
                if (take[k] > 0) any = true;
                slice = std::max(slice, start + take[k] * c.m.height);
            }
            // No cell can place a line. On a fresh page no later page has more room, so the row
            // fails; otherwise it retries on a new page.
            if (!any) {
                if (flow.fresh()) return Err{kNoRoom};
                flow.new_page();
                continue;
            }
            draw_slice(cells, edges, first, false, slice, take);
            // Later slices start at the top of the new page without top padding.
            flow.new_page();
            first = false;
        }
    }

    static std::vector<size_t> cells_all_lines(const std::vector<CellSet>& cells) {
        std::vector<size_t> t;
        // The final slice takes every line each cell has left.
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
        // Vertical rules cover the whole slice at every edge. The top rule is drawn only in the
        // first slice and the bottom rule only in the last, so a row split across pages has no
        // horizontal line at the break.
        for (double ex : edges) flow.rule(ex, y0, ex, y0 + slice);
        if (first) flow.rule(edges.front(), y0, edges.back(), y0);
        if (last) flow.rule(edges.front(), y0 + slice, edges.back(), y0 + slice);
    }
};

// cairo's write callback; closure is the string that render passes in, and every chunk is appended
// to it.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace


Result<void> FramedTable::push_row(std::vector<Paragraph> cells) {
    // One cell per weight; table_row reads edges[c + 1] for every cell and relies on this.
    if (cells.size() != weights_.size())
        return Err{"Expected " + std::to_string(weights_.size()) + " elements in table row, received " +
                   std::to_string(cells.size())};
    rows_.push_back(std::move(cells));
    return {};
}

Document::Document(FontFamily family) : family_(std::move(family)) {}

double Document::line_height(bool bold, double size_pt) const {
    // The same formula layout uses, with the document's line spacing.
    return line_height_of(bold ? *family_.bold : *family_.regular, size_pt, line_spacing_);
}

Result<std::string> Document::render() const {
    // Checked first, because Renderer dereferences both faces.
    if (!family_.regular || !family_.bold) return Err{"the font family has no regular or bold face"};
    std::string out;
    // Released before `out`, on every way out.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&append_bytes, &out, kA4Width, kA4Height), &cairo_surface_destroy);
    if (cairo_status_t st = cairo_surface_status(surface.get()); st != CAIRO_STATUS_SUCCESS)
        return Err{"Failed to create document: " + std::string(cairo_status_to_string(st))};
    // The title passes through printable_text, which turns invalid UTF-8 and noncharacters into
    // U+FFFD.
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, printable_text(title_).c_str());
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_font_options_t* opts = cairo_font_options_create();
    // No hinting and unhinted metrics, so cairo neither adjusts outlines nor rounds metrics, and
    // glyphs sit at the scaled HarfBuzz positions.
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr.get(), opts);
    cairo_font_options_destroy(opts);

    const double margin = mm(page_margin_mm_);
    // The margin applies on all four sides; Flow gets the left and top offsets and the content box
    // size.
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
    // TRY yields the rendered bytes or returns render's error.
    const std::string bytes = TRY(render());
#ifdef _WIN32
    std::FILE* f = open_file(path, "wb");
    if (!f) return Err{"Could not create file " + path_text(path) + ": " + std::strerror(errno)};
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // errno is saved before fclose can change it; an fclose failure is reported only when the
    // write and flush succeeded.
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
    // opened tells whether the failure came before the file could be opened, which picks the
    // message.
    if (!written && !written.error().opened)
        return Err{"Could not create file " + path_text(path) + ": " + std::strerror(written.error().error)};
    if (!written) return Err{std::string("Failed to save document: ") + std::strerror(written.error().error)};
#endif
    return {};
}

}  // namespace hl::pdf
