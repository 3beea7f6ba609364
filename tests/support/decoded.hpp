// Test helper: a value decoded by its field table; the test fails with the
// decoder's text when it does not decode.
#pragma once

#include "model/fields.hpp"

#include <gtest/gtest.h>

namespace test_support {

template <class T>
T decoded(const hl::json::Value& v) {
    auto r = hl::decode::decode_value<T>(v);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.release_value() : T{};
}

}  // namespace test_support
