// The faces: load_font_family and the loading of one TrueType file for
// FreeType, HarfBuzz and cairo.
#include "export/pdf_font.hpp"

#include "export/pdf_layout.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <memory>

namespace hl::pdf {

namespace fs = std::filesystem;

namespace {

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

}  // namespace hl::pdf
