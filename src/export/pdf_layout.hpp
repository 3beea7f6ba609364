// A small flowing-layout PDF writer: paragraphs, numbered lists, framed
// tables and breaks set on A4 pages in one TrueType family. Text is shaped
// with HarfBuzz and drawn through cairo's PDF surface, which embeds the faces
// as subset CID TrueType fonts. What the engine refuses or fails at gives its
// message as the error.
#pragma once

#include "model/result.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hl::pdf {

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& p);

// One loaded TrueType face (opaque).
struct FontFace;

// The faces text is set in; there is no italic style, so no italic faces.
struct FontFamily {
    std::shared_ptr<const FontFace> regular, bold;
};

// Loads "{family}-Regular.ttf" and "-Bold.ttf" from dir, each opened once
// and parsed as TrueType; FreeType and HarfBuzz read the file's mapped bytes.
// With bold_is_regular (a family whose bold is its regular font) the Regular
// face serves both and the Bold file is not read.
Result<FontFamily> load_font_family(const std::filesystem::path& dir, std::string_view family,
                                   bool bold_is_regular = false);

// Space around an element, in millimetres.
struct Margins {
    double top = 0, right = 0, bottom = 0, left = 0;
    static Margins all(double mm) { return {mm, mm, mm, mm}; }
    static Margins vertical(double top, double bottom = 0) { return {top, 0, bottom, 0}; }
};

enum class Align { Left, Center };

// Size in points (unset: the document's default) and the bold flag.
struct Style {
    std::optional<double> size;
    bool bold = false;
};

// One text; it breaks into lines at spaces and at line feeds only, except
// that a word wider than the line is cut where it must be. A paragraph kept
// with the next element starts a new page rather than end one without the
// first line of what follows it (headings).
struct Paragraph {
    std::string text;
    Style style;
    Align align = Align::Left;
    Margins margins;
    bool keep_with_next = false;
};

// Items labelled "1.", "2.", ...: item text 10 mm in from the list's left
// edge, the label ending 2 mm before it, set in the list's style.
struct NumberedList {
    std::vector<Paragraph> items;
    Style style;
    Margins margins;
};

// Columns share the width in proportion to their weights; every row holds
// one paragraph per column; lines frame every cell and the whole table, and
// a row that continues on the next page has no line at the page break.
class FramedTable {
public:
    explicit FramedTable(std::vector<double> weights) : weights_(std::move(weights)) {}
    // Fails with "Expected {} elements in table row, received {}".
    Result<void> push_row(std::vector<Paragraph> cells);

    const std::vector<double>& weights() const { return weights_; }
    const std::vector<std::vector<Paragraph>>& rows() const { return rows_; }
    Margins margins;

private:
    std::vector<double> weights_;
    std::vector<std::vector<Paragraph>> rows_;
};

// Vertical space of a number of lines at the document's default style.
struct LineBreak {
    double lines = 1;
};

// The next element starts on a new page.
struct PageBreak {};

using Element = std::variant<Paragraph, NumberedList, FramedTable, LineBreak, PageBreak>;

class Document {
public:
    explicit Document(FontFamily family);

    void set_title(std::string title) { title_ = std::move(title); }
    void set_font_size(double pt) { font_size_ = pt; }
    void set_line_spacing(double factor) { line_spacing_ = factor; }
    void set_page_margins(double mm) { page_margin_mm_ = mm; }
    void push(Element e) { elements_.push_back(std::move(e)); }

    // The finished PDF as bytes; fails when the family lacks a face.
    Result<std::string> render() const;
    // Renders, then creates or replaces the file with the bytes, whole or not at
    // all (as a backup is written).
    Result<void> render_to_file(const std::filesystem::path& path) const;

    // Line height in points of a face at a size: size x (ascender - descender
    // + line gap) / units per em from the horizontal header, times the line spacing.
    double line_height(bool bold, double size_pt) const;

private:
    FontFamily family_;
    std::string title_;
    double font_size_ = 12;
    double line_spacing_ = 1;
    double page_margin_mm_ = 0;
    std::vector<Element> elements_;
};

}  // namespace hl::pdf
