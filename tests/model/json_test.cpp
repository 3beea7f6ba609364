#include "model/json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hl::json::Value;

Value J(std::string_view text) {
    auto v = hl::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

TEST(JsonModel, NumbersKeepIntegerAndFloatApart) {
    EXPECT_TRUE(J("80").is_uint());
    EXPECT_TRUE(J("-1").is_int());
    EXPECT_TRUE(J("80.0").is_float());
    EXPECT_TRUE(J("1e2").is_float());
    EXPECT_TRUE(J("-0").is_float());
    EXPECT_TRUE(std::signbit(J("-0").as_float()));
    EXPECT_TRUE(J("18446744073709551615").is_uint());
    EXPECT_TRUE(J("18446744073709551616").is_float());
    EXPECT_TRUE(J("-9223372036854775808").is_int());
    EXPECT_TRUE(J("-9223372036854775809").is_float());
    // Below the double range, with or without an exponent: a zero of the same sign.
    const std::string zeros(400, '0');
    for (std::string tiny : {"0." + zeros + "1", "-0." + zeros + "1", std::string("1e-400"), std::string("-0.001e-330")}) {
        Value v = J(tiny);
        ASSERT_TRUE(v.is_float()) << tiny;
        EXPECT_EQ(v.as_float(), 0.0) << tiny;
        EXPECT_EQ(std::signbit(v.as_float()), tiny[0] == '-') << tiny;
    }
}

TEST(JsonModel, LastDuplicateKeyWinsAndKeysAreByteOrdered) {
    Value v = J(R"({"b":1,"a":2,"b":3,"가":4,"Z":5})");
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.as_object()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "b", "가"}));
    EXPECT_EQ(v.find("b")->as_uint(), 3u);
}

TEST(JsonModel, RejectsBadText) {
    EXPECT_FALSE(hl::json::parse("{").has_value());
    EXPECT_FALSE(hl::json::parse("[1] x").has_value());
    EXPECT_FALSE(hl::json::parse("\"\xff\"").has_value());
    using namespace std::string_view_literals;
    EXPECT_FALSE(hl::json::parse("{}\0junk"sv).has_value());
    EXPECT_FALSE(hl::json::parse("\"a\0b\""sv).has_value());
    hl::json::ParseError err;
    std::string deep(100000, '[');
    EXPECT_FALSE(hl::json::parse(deep + std::string(100000, ']'), &err).has_value());
    EXPECT_EQ(err.message, "nesting too deep");
    EXPECT_TRUE(hl::json::parse(std::string(500, '[') + std::string(500, ']')).has_value());
}

// A text holds at most so many values, counted at every depth (the root
// too), whatever its size; the refusal says so, and no other fault is taken
// for it.
TEST(JsonModel, BoundsTheValuesOfOneText) {
    auto zeros = [](size_t n) {
        std::string s = "[";
        for (size_t i = 0; i < n; ++i) s += i ? ",0" : "0";
        return s + "]";
    };
    struct Case {
        std::string text;
        size_t max;
        bool ok;
    } cases[] = {
        {zeros(9), 10, true},            // nine zeros and their array
        {zeros(10), 10, false},
        {"0", 1, true},
        {"0", 0, false},
        {"[[[]]]", 3, true},
        {"[[[]]]", 2, false},
        {R"({"a":{},"b":[null,true]})", 5, true},  // keys are no values
        {R"({"a":{},"b":[null,true]})", 4, false},
        {R"({"a":1,"a":2,"a":3})", 3, false},     // a repeated key's values all count
        {"[" + std::string(50, ' ') + "0 , 0" + std::string(50, ' ') + "]", 3, true},  // white space costs nothing
    };
    for (const auto& c : cases) {
        hl::json::ParseError err;
        EXPECT_EQ(hl::json::parse(c.text, &err, c.max).has_value(), c.ok) << c.text << " max " << c.max;
        EXPECT_EQ(err.too_many_values, !c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(err.message, "too many values: more than " + std::to_string(c.max)) << c.text;
        }
    }
    // The bound of every text; what a 50 MB text of zeros would cost is refused
    // once the bound is reached.
    hl::json::ParseError err;
    EXPECT_TRUE(hl::json::parse(zeros(hl::json::kMaxValues - 1)).has_value());
    EXPECT_FALSE(hl::json::parse(zeros(hl::json::kMaxValues), &err).has_value());
    EXPECT_EQ(err.message, "too many values: more than 2000000");
    // Another fault is not the bound's.
    hl::json::ParseError other;
    EXPECT_FALSE(hl::json::parse("[0,", &other, 10).has_value());
    EXPECT_FALSE(other.too_many_values);
}

// Objects in a list that repeat, drop, add, reorder or duplicate the keys of the one before.
TEST(JsonModel, ObjectsOfChangingShapeInAList) {
    Value v = J(R"([{"b":1,"a":2,"c":3},{"b":4,"a":5,"c":6},{"b":7,"a":8},{"b":9,"a":10,"c":11,"d":12},)"
                R"({"a":13,"b":14,"c":15},{"b":16,"b":17,"a":18},{"b":19,"a":20,"c":21},{"x":{"q":1,"p":2}},)"
                R"({"x":{"q":3,"p":4,"q":5}},{},{"b":22,"a":23,"c":24}])");
    EXPECT_EQ(hl::json::write(v),
              R"([{"a":2,"b":1,"c":3},{"a":5,"b":4,"c":6},{"a":8,"b":7},{"a":10,"b":9,"c":11,"d":12},)"
              R"({"a":13,"b":14,"c":15},{"a":18,"b":17},{"a":20,"b":19,"c":21},{"x":{"p":2,"q":1}},)"
              R"({"x":{"p":4,"q":5}},{},{"a":23,"b":22,"c":24}])");
}

// The same key written with escapes in one object and plainly in the next, keys
// that hold quotes or backslashes, and keys that begin like the one before.
TEST(JsonModel, KeysWrittenDifferentlyInAList) {
    struct Case {
        const char* json;
        const char* written;
    } cases[] = {
        {R"([{"ab":1,"c":2},{"\u0061b":3,"c":4},{"ab":5,"\u0063":6}])", R"([{"ab":1,"c":2},{"ab":3,"c":4},{"ab":5,"c":6}])"},
        {R"([{"é":1},{"\u00e9":2},{"é":3}])", R"([{"é":1},{"é":2},{"é":3}])"},
        {R"([{"k\"q":1,"a":2},{"k\"q":3,"a":4}])", R"([{"a":2,"k\"q":1},{"a":4,"k\"q":3}])"},
        {R"([{"k\\":1,"a":2},{"k\\":3,"a":4},{"k":5,"a":6}])", R"([{"a":2,"k\\":1},{"a":4,"k\\":3},{"a":6,"k":5}])"},
        {R"([{"ab":1,"c":2},{"a":3,"c":4},{"abc":5,"c":6},{"ab\"":7,"c":8},{"ab\u0000":9,"c":10}])",
         R"([{"ab":1,"c":2},{"a":3,"c":4},{"abc":5,"c":6},{"ab\"":7,"c":8},{"ab\u0000":9,"c":10}])"},
        {R"([{"a":1,"b":2},{"b":3,"a":4},{"a":5,"b":6,"a":7}])", R"([{"a":1,"b":2},{"a":4,"b":3},{"a":7,"b":6}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(hl::json::write(J(c.json)), c.written) << c.json;
    EXPECT_FALSE(hl::json::parse(R"([{"ab":1},{"a\x":2}])").has_value());
}

TEST(JsonModel, GrammarTable) {
    using namespace std::string_view_literals;
    for (std::string_view bad :
         {""sv, "  "sv, "["sv, "]"sv, "[1,]"sv, "[,1]"sv, "[1 2]"sv, "[1]]"sv, "{}{}"sv, "{\"a\":1,}"sv, "{\"a\" 1}"sv,
          "{\"a\":}"sv, "{1:2}"sv, "{\"a\":1"sv, "01"sv, "1."sv, ".5"sv, "+1"sv, "1e"sv, "1e+"sv, "--1"sv, "-"sv,
          "[-]"sv, "1e5.5"sv, "0x10"sv, "tru"sv, "nul"sv, "truex"sv, "[nulls]"sv, "nullx"sv, "null x"sv, "nu ll"sv, "NaN"sv, "Infinity"sv, "'a'"sv,
          "\"abc\"x"sv, "[\"abc\"x]"sv, "\"a"sv, "\"tab\there\""sv, "\"line\nbreak\""sv, "[1]x"sv, "1 2"sv,
          "\"\xed\xa0\x80\""sv, "\"\xc0\xaf\""sv, "\xef\xbb\xbf{}"sv,
          // A value followed by a colon, with brackets after it that would close the object.
          R"({"q":"x":""[{"d"]}{"e"}]})"sv, R"(["x":""[{"d"]}{"e"}]])"sv, R"({"q":1:""[{"d"]}{"e"}]})"sv,
          R"({"a":{"b":"c":""[{"d"]}{"e"}]}})"sv})
        EXPECT_FALSE(hl::json::parse(bad).has_value()) << bad;
    struct Good {
        std::string_view text, written;
    } good[] = {
        {" [ 1 , { \"a\" : null } ] \n", "[1,{\"a\":null}]"},
        {"\t\r\n 0 ", "0"},
        {" null\r\n", "null"},
        {"true ", "true"},
        {"-0.0e-0", "-0.0"},
        {"\"\\/\\\"\\\\\\b\\f\\n\\r\\t\"", "\"/\\\"\\\\\\b\\f\\n\\r\\t\""},
        {"[true,false,null,\"\",[],{}]", "[true,false,null,\"\",[],{}]"},
        {"{\"b\":[{\"d\":1,\"c\":2}],\"a\":\"x\"}", "{\"a\":\"x\",\"b\":[{\"c\":2,\"d\":1}]}"},
        {"1E2", "100.0"},
        {"\"\x7f\"", "\"\x7f\""},
    };
    for (const auto& g : good) {
        auto v = hl::json::parse(g.text);
        ASSERT_TRUE(v.has_value()) << g.text;
        EXPECT_EQ(hl::json::write(*v), g.written) << g.text;
    }
}

// An escaped surrogate without its other half reads as U+FFFD, as the page's
// own UTF-8 encoding of the same string gives; a pair reads as its character.
TEST(JsonModel, UnpairedSurrogatesReadAsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD", grin = "\xF0\x9F\x98\x80";
    struct Case {
        const char* json;
        std::string text;
    } cases[] = {
        {R"("\ud83d")", fffd},                                   // lone high
        {R"("\udc00")", fffd},                                   // lone low
        {R"("a\uDE00b")", "a" + fffd + "b"},                     // lone low, upper-case digits
        {R"("ok\ud83d")", "ok" + fffd},                          // high at the end of the string
        {R"("\ude00\ud83d")", fffd + fffd},                      // reversed pair
        {R"("\ud83d\ude00")", grin},                             // valid pair
        {R"("\ud83d\ud83d\ude00")", fffd + grin},                // a high, then a pair
        {R"("\ud83dx\ude00")", fffd + "x" + fffd},               // halves apart
        {R"("\ud83d\n")", fffd + "\n"},                          // high before another escape
        {R"("\ud83d가")", fffd + "가"},                          // high before a raw character
        {R"("\u0000\u00e9\uffff")", std::string("\0", 1) + "\xC3\xA9\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        Value v = J(c.json);
        ASSERT_TRUE(v.is_string()) << c.json;
        EXPECT_EQ(v.as_string(), c.text) << c.json;
        // As an object key too.
        Value o = J(std::string("{") + c.json + ":1}");
        ASSERT_TRUE(o.is_object()) << c.json;
        ASSERT_EQ(o.as_object().size(), 1u);
        EXPECT_EQ(o.as_object().begin()->first, c.text) << c.json;
    }
    // Bad escapes are still refused.
    for (const char* bad : {R"("\ud83d\u12")", R"("\ud83d\uZZZZ")", R"("\x")", R"("\u00e")", R"("\)", R"("\'")"})
        EXPECT_FALSE(hl::json::parse(bad).has_value()) << bad;
}

TEST(JsonWriter, EscapesAndWritesOnlyUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain 한글 /", "\"plain 한글 /\""},
        {std::string("\"\\\b\f\n\r\t\x01\x1f\x7f\0", 11), "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001F\x7f\\u0000\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8: one U+FFFD for each longest start of a character.
        {"a\xffz", "\"a\xEF\xBF\xBDz\""},
        {"\xE1\x84", "\"\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(hl::json::quote(c.in), c.out) << c.in;

    hl::json::Writer w;
    w.begin_object().key("a").begin_array().integer(-5).unsigned_integer(18446744073709551615ull).f32(0.1f);
    w.null().boolean(true).begin_object().end_object().begin_array().end_array().end_array();
    w.key("b").raw("{\"x\":1}").key("c").string("").end_object();
    EXPECT_EQ(w.str(), R"({"a":[-5,18446744073709551615,0.1,null,true,{},[]],"b":{"x":1},"c":""})");
    EXPECT_EQ(hl::json::write(J(R"({"z":[1,-0,2.5,1e300,"\u00e9"],"a":{}})")), R"({"a":{},"z":[1,-0.0,2.5,1e+300,"é"]})");
}

}  // namespace
