/*
 * Checks that Result holds either a value or an error, and that TRY unwraps the value or returns
 * the error at once.
 */
#include "model/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using hl::Err;
using hl::Result;

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return Err{"not a digit"};
    return c - '0';
}

// With "x4" the first TRY returns, so the second character is never parsed.
Result<int> sum_of_two(const char* s) {
    int a = TRY(parse_digit(s[0]));
    int b = TRY(parse_digit(s[1]));
    return a + b;
}

// Result<void, int> carries no value, and an empty brace list means success.
Result<void, int> close_code(int code) {
    if (code != 0) return Err{code};
    return {};
}

// A failed step ends the function with its error; later steps do not run.
Result<void, long> both(int first, int second, int& ran) {
    // The int error from close_code turns into long on the way out, as the 9L comparison shows.
    TRY(close_code(first));
    ++ran;
    TRY(close_code(second));
    ++ran;
    return {};
}

TEST(Result, TryPassesTheFirstErrorUpAndTheValuesOn) {
    EXPECT_EQ(sum_of_two("34").value(), 7);
    EXPECT_EQ(sum_of_two("x4").error(), "not a digit");
    EXPECT_EQ(sum_of_two("3x").error(), "not a digit");

    int ran = 0;
    EXPECT_TRUE(both(0, 0, ran).ok());
    EXPECT_EQ(ran, 2);
    ran = 0;
    auto failed = both(9, 0, ran);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), 9L);
    EXPECT_EQ(ran, 0);
}

TEST(Result, HoldsValuesThatCanOnlyMove) {
    auto make = [](bool ok) -> Result<std::unique_ptr<int>> {
        if (!ok) return Err{"none"};
        return std::make_unique<int>(5);
    };
    auto take = [&](bool ok) -> Result<int> {
        // TRY moves the unique_ptr out, so a value that can only be moved still works.
        auto p = TRY(make(ok));
        return *p;
    };
    EXPECT_EQ(take(true).value(), 5);
    EXPECT_EQ(take(false).error(), "none");
}

}  // namespace
