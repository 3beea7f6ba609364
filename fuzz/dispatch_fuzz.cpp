// libFuzzer target over the command dispatch: one input is one invoke
// message as the window receives it, {"cmd":NAME,"payload":VALUE} (or
// "bytes":TEXT for a raw-bytes payload). Every command runs but the update
// check; the file names of the exports (wherever the command table's records
// have a `fileName` field) are confined to a temporary folder. Each answer must be
// valid JSON (so valid UTF-8). Inputs are read with a small bound of values
// (fuzz_bounds.hpp), so that the reader's refusal at its bound is reached.
#include "main/app.hpp"
#include "main/commands.hpp"
#include "main/dispatch.hpp"
#include "main/envelope.hpp"

#include "fuzz_bounds.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_root, g_out;

// A fuzzed file name as a path inside the output folder: safe bytes only,
// no ".." component. Empty stays empty (the missing-name answer).
std::string confine(const std::string& name) {
    std::string safe;
    for (unsigned char c : name) {
        if (safe.size() >= 24) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            c == '.' || c == ' ' || c == '/')
            safe.push_back(static_cast<char>(c));
    }
    for (size_t at; (at = safe.find("..")) != std::string::npos;) safe.erase(at, 1);
    if (safe.find_first_not_of(" ") == std::string::npos) return safe;
    return (g_out / "").string() + safe;
}

// A record's file name, in its object form by any of the field's keys, or
// at the field's position in its array form.
void confine_file_name(hl::json::Value& record, const hl::FieldKeys& file_name, size_t position) {
    if (record.is_object()) {
        for (auto& [key, v] : record.as_object())
            for (std::string_view k : file_name.keys)
                if (v.is_string() && key == k) v = hl::json::Value(confine(v.as_string()));
    } else if (record.is_array() && record.as_array().size() > position && record.as_array()[position].is_string()) {
        record.as_array()[position] = hl::json::Value(confine(record.as_array()[position].as_string()));
    }
}

// Every file name the command's payload holds, as the command table and the
// records' fields say where: a `fileName` field of a record under one of the
// payload's keys.
void confine_file_names(const hl::Command& command, hl::json::Value& payload) {
    if (!command.keys || !payload.is_object()) return;
    for (const hl::FieldKeys& key : command.keys()) {
        if (!key.record) continue;
        const std::vector<hl::FieldKeys> fields = key.record();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].keys.front() != "fileName") continue;
            if (auto* record = payload.as_object().find(key.keys.front()); record != payload.as_object().end())
                confine_file_name(record->second, fields[i], i);
        }
    }
}

void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/hearthlog_fuzz_XXXXXX";
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') {
        std::string s = std::string(t) + "/hearthlog_fuzz_XXXXXX";
        if (s.size() < sizeof tmpl) std::snprintf(tmpl, sizeof tmpl, "%s", s.c_str());
    }
    if (!::mkdtemp(tmpl)) std::abort();
    g_root = tmpl;
    for (const char* d : {"data", "config", "home", "tmp", "out"}) fs::create_directory(g_root / d);
    ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("HOME", (g_root / "home").c_str(), 1);
    ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    g_out = g_root / "out";
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const hl::AppHandle app = hl::default_app_handle();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto message = hl::json::parse(text, nullptr, fuzz::kMaxValues);
    if (!message) return 0;
    // What the reader took must write back as JSON that reads the same.
    const std::string written = hl::json::write(*message);
    if (auto again = hl::json::parse(written, nullptr, fuzz::kMaxValues); !again || hl::json::write(*again) != written)
        fail("value does not survive writing", text);
    const hl::json::Value* bytes = message->find("bytes");
    std::optional<std::string> raw;
    if (bytes && bytes->is_string()) raw = bytes->as_string();
    auto call = hl::read_envelope(std::move(*message));
    if (!call) return 0;
    const hl::Command* command = hl::find_command(call->cmd);
    // The update check would reach the release host.
    if (command && command->lane == hl::Lane::update) return 0;

    if (raw) {
        call->payload = hl::RawBytes{std::move(*raw)};
    } else if (auto* v = std::get_if<hl::json::Value>(&call->payload); v && command) {
        confine_file_names(*command, *v);
    }

    hl::Answer answer = hl::answer_command(*call, app);
    if (!hl::json::parse(answer.json)) fail("answer is not JSON", answer.json);

    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_out, ec)) fs::remove_all(e.path(), ec);
    return 0;
}
