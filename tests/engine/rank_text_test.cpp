/*
 * Checks hl::normalize_text against a table of exact outputs and against a plain reference built
 * on ICU, and checks hl::query_tokens against a table. The reference does four things: it
 * lower-cases with ICU's full mapping, drops four zero-width code points, splits on every
 * White_Space code point, and joins the non-empty pieces with single spaces. The mixed-script
 * samples must match that reference byte for byte.
 */
#include "engine/rank.hpp"

#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

namespace {

using hl::normalize_text;
using hl::query_tokens;

// Each row compares exact bytes. The rows cover trimming, collapsing runs of blanks, and full
// rather than simple lower-casing. They also cover dropping zero-width characters and which
// controls count as white space.
TEST(NormalizeText, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   \t\n ", ""},
        {"  Hello   World  ", "hello world"},
        {"KIM  Chul\tSoo", "kim chul soo"},
        {"김  철수", "김 철수"},
        {"ÀÉÎ Ñ", "àéî ñ"},
        {"ΟΔΟΣ", "οδος" /* final sigma */},
        {"ΣΑ", "σα"},
        {"İ", "i\xCC\x87" /* full mapping: i and a combining dot above */},
        {"ẞ", "ß"},
        {"ＡＢＣ", "ａｂｃ"},
        {"Ⅻ", "ⅻ"},
        {"ᏣᎳᎩ", "ꮳꮃꭹ"},
        {"a\u200Bb\u200Cc\u200Dd\uFEFFe", "abcde"},
        {"\u200B \u200D\uFEFF", ""},
        {"가\u200B 나", "가 나"},
        {"\u3000가\u00A0나\u2028다\u0085라\u2003마\u202F바\u205F사\u1680아\n", "가 나 다 라 마 바 사 아"},
        {"가\u180E나", "가\u180E나" /* not white space */},
        {"a\x1F" "b", "a\x1F" "b" /* ASCII control, not white space */},
        {"a\vb\fc\rd", "a b c d"},
    };
    // Streaming the input names the failing row, since a table loop otherwise reports only this
    // line.
    for (const auto& c : cases) EXPECT_EQ(normalize_text(c.in), c.out) << c.in;
}

// The reference: ICU's full lower-case mapping, then the same removal and splitting, done plainly.
std::string reference_normalize(const std::string& s) {
    std::string lower;
    icu::StringByteSink<std::string> sink(&lower);
    UErrorCode st = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s), sink, nullptr, st);
    EXPECT_TRUE(U_SUCCESS(st));
    // Starting with one empty piece gives text before any white space somewhere to go. Each
    // white-space code point opens a new piece, so runs of blanks leave empty pieces that the join
    // skips. For example, "a  b" gives {"a", "", "b"} and joins to "a b".
    std::vector<std::string> pieces(1);
    const auto* p = reinterpret_cast<const uint8_t*>(lower.data());
    int32_t i = 0, len = static_cast<int32_t>(lower.size());
    while (i < len) {
        int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point, and start keeps where it began, so the original
        // bytes of that code point can be copied unchanged.
        U8_NEXT(p, i, len, c);
        if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF) continue;
        if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
            pieces.emplace_back();
        else
            pieces.back().append(lower, start, i - start);
    }
    std::string out;
    for (const auto& piece : pieces) {
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

// The samples mix Hangul, accented Latin, Greek sigma in several positions, dotted and dotless I,
// titlecase digraphs, full-width forms, Cherokee, Deseret, circled letters and Roman numerals.
// Together they reach mappings the table does not.
TEST(NormalizeText, AgreesWithIcuOnMixedScripts) {
    const char* samples[] = {
        "학생 A가 수업 중 욕설", "Ünïcödé ÜBER straße", "ΌΣΟΣ ΤΑΣ Σ", "İstanbul ıi", "ǅ ǈ ǋ",
        "ＦＵＬＬ　ｗｉｄｔｈ", "Ꭰꭰ", "𐐀𐐁 Deseret", "ㄱㄴ ㅏ 가나다 ABC def", "Ⓐⓑ ⅰⅡ", "x\u0130y\u03A3.",
    };
    for (const char* s : samples) EXPECT_EQ(normalize_text(s), reference_normalize(s)) << s;
}

// The rows pin tokens as lower-cased runs of ASCII letters, digits and Hangul, and "x가" stays one
// token. A lone ASCII letter or digit is dropped, while a lone Hangul syllable or jamo is kept.
// Punctuation, other scripts, full-width Latin and zero-width spaces split runs or vanish, and
// duplicates are kept. For example, "abc日本語def" gives {"abc", "def"} and "café" gives {"caf"}.
TEST(QueryTokens, Table) {
    using V = std::vector<std::string>;
    struct Case {
        const char* query;
        V tokens;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"!!! ... ?", {}},
        {"a b 가", {"가"}},
        {"A1-B2", {"a1", "b2"}},
        {"AB", {"ab"}},
        {"x가", {"x가"}},
        {"ㄱ ㅣ", {"ㄱ", "ㅣ"}},
        {"욕설 욕설", {"욕설", "욕설"}},
        {"  폭언,위협 / 녹취。", {"폭언", "위협", "녹취"}},
        {"ＡＢ ＣＤ", {}},
        {"abc日本語def", {"abc", "def"}},
        {"café", {"caf"}},
        {"학부모\u200B민원", {"학부모", "민원"}},
        {"q 7 zz", {"zz"}},
        {"\u3000 욕설\u00A0폭언 \u2028\n", {"욕설", "폭언"}},
    };
    // The query is streamed so a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(query_tokens(c.query), c.tokens) << c.query;
}

}  // namespace
