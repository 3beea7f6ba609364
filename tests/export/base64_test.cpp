/*
 * Pins hl::b64's decoder as strict: padding is required, and each failure has an exact text naming
 * the bad byte's decimal value and its offset. Encoding is checked against known outputs, by round
 * trips over prefixes of all 256 byte values, and by output length.
 */
#include "export/base64.hpp"

#include <gtest/gtest.h>

namespace {

// Symbol errors come before length errors: "Zm9v\n" has length 5 yet names the line feed (10).
// Otherwise a length of 1 mod 4 is an invalid length, and 2 or 3 mod 4 without padding is invalid
// padding. An "=" (61) anywhere but the end of the last quartet is an invalid symbol. A last
// symbol whose unused low bits are not zero, as "h" after "Z", is an invalid last symbol.
TEST(Base64, StrictReading) {
    struct Case {
        std::string in;
        std::string out;  // decoded bytes, or the error text after "!"
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
        {"Zg", "!Invalid padding"},
        {"Zm8", "!Invalid padding"},
        {"Zg=", "!Invalid padding"},
        {"Zm9vYg", "!Invalid padding"},
        {"Z", "!Invalid input length: 1"},
        {"Zm9vY", "!Invalid input length: 5"},
        {"Zm9v\n", "!Invalid symbol 10, offset 4."},
        {"!m9vYmFy\n", "!Invalid symbol 10, offset 8."},  // a stray last symbol is named first
        {"Zm9v=", "!Invalid symbol 61, offset 4."},
        {"Zm9v Zg==", "!Invalid symbol 32, offset 4."},
        {"Zm-v", "!Invalid symbol 45, offset 2."},
        {"Zm_v", "!Invalid symbol 95, offset 2."},
        {"Zg==Zg==", "!Invalid symbol 61, offset 2."},
        {"Zg==A", "!Invalid symbol 61, offset 2."},
        {"=Zm9", "!Invalid symbol 61, offset 0."},
        {"Z===", "!Invalid symbol 61, offset 1."},
        {"====", "!Invalid symbol 61, offset 0."},
        {"Zm=v", "!Invalid symbol 61, offset 2."},
        {"Zh==", "!Invalid last symbol 104, offset 1."},
        {"Zm9=", "!Invalid last symbol 57, offset 2."},
        {"Zm9vYh==", "!Invalid last symbol 104, offset 5."},
        {"\xc3\xa9\xc3\xa9", "!Invalid symbol 195, offset 0."},
    };
    for (const auto& c : cases) {
        auto d = hl::b64::decode(c.in);
        // Expected errors are marked by a leading "!", which is stripped before comparing texts.
        if (c.out.rfind("!", 0) == 0) {
            EXPECT_FALSE(d.ok()) << c.in;
            EXPECT_EQ(d.error(), c.out.substr(1)) << c.in;
        } else {
            EXPECT_TRUE(d.ok()) << c.in << ": " << d.error();
            EXPECT_EQ(d.value(), c.out) << c.in;
        }
    }
}

TEST(Base64, EncodeRoundTrip) {
    EXPECT_EQ(hl::b64::encode(""), "");
    EXPECT_EQ(hl::b64::encode("f"), "Zg==");
    EXPECT_EQ(hl::b64::encode("foobar"), "Zm9vYmFy");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Lengths step by 7 from 0 to 252, so all three remainders mod 3, and so every padding case,
    // are covered.
    for (size_t n = 0; n < all.size(); n += 7) {
        auto d = hl::b64::decode(hl::b64::encode(all.substr(0, n)));
        ASSERT_TRUE(d.ok()) << n;
        EXPECT_EQ(d.value(), all.substr(0, n));
    }
    // Each 3 bytes become 4 symbols, rounded up: 32 bytes make 11 quartets (44 symbols), and 64
    // bytes make 22 quartets (88 symbols).
    EXPECT_EQ(hl::b64::encode(std::string(32, '\0')).size(), 44u);
    EXPECT_EQ(hl::b64::encode(std::string(64, '\0')).size(), 88u);
}

}  // namespace
