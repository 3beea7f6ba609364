// Test helpers: a JSON value from its text, and a command called through the
// bridge with its answer as one line.
#pragma once

#include "main/dispatch.hpp"
#include "model/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bridge_call {

using hl::json::Value;

inline Value J(std::string_view text) {
    auto v = hl::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

// "ok " or "err " and the answer's JSON; "<not found>" for an unknown name.
inline std::string call_text(std::string_view name, std::string_view payload) {
    hl::AppHandle app = hl::default_app_handle();
    hl::Payload p = J(payload);
    auto a = hl::dispatch_command(name, p, app);
    if (!a) return "<not found>";
    return (a->ok ? "ok " : "err ") + a->json;
}

}  // namespace bridge_call
