// Calls of the window's own commands whose payload does not decode, each with
// the one text it is refused with: the window (shell_probe bridge) and the
// test bridge (test_bridge_test) both answer this table.
#pragma once

namespace test_support {

// Pairs one window command with a payload it refuses and the exact text of that refusal; all three
// are plain C strings, so the table below can be constexpr and shared by both bridges' tests.
struct WindowEnvelope {
    // The command name as the bridge dispatches it, group and action joined by a bar, as in
    // dialog|save.
    const char* cmd;
    const char* payload;  // JSON text
    const char* error;    // the rejection's text
};

// Each error reads invalid args `key` for command `cmd`: followed by the decoder's text. In every
// dialog|save entry the key named is `options`, even when the fault lies deeper, such as a filter
// without extensions or a string where the filters sequence belongs. A null message counts as a
// wrong type, not as a missing key. Each payload that is no object (number, string, array, null or
// boolean) is reported as missing the required message key, because it has no keys at all.
inline constexpr WindowEnvelope kBadWindowPayloads[] = {
    {"dialog|message", "{}",
     "invalid args `message` for command `dialog|message`: command dialog|message missing required key message"},
    {"dialog|message", R"({"message":5})",
     "invalid args `message` for command `dialog|message`: invalid type: integer `5`, expected a string"},
    {"dialog|message", R"({"message":"m","title":["t"]})",
     "invalid args `title` for command `dialog|message`: invalid type: sequence, expected a string"},
    {"dialog|message", R"({"message":"m","kind":1})",
     "invalid args `kind` for command `dialog|message`: invalid type: integer `1`, expected a string"},
    {"dialog|confirm", "{}",
     "invalid args `message` for command `dialog|confirm`: command dialog|confirm missing required key message"},
    {"dialog|confirm", R"({"message":"m","title":["t"]})",
     "invalid args `title` for command `dialog|confirm`: invalid type: sequence, expected a string"},
    {"dialog|confirm", R"({"message":null})",
     "invalid args `message` for command `dialog|confirm`: invalid type: null, expected a string"},
    {"dialog|save", R"({"options":5})",
     "invalid args `options` for command `dialog|save`: invalid type: integer `5`, expected struct SaveDialogOptions"},
    {"dialog|save", R"({"options":{"filters":[{"name":"PDF"}]}})",
     "invalid args `options` for command `dialog|save`: missing field `extensions`"},
    {"dialog|save", R"({"options":{"filters":[{"name":"PDF","extensions":"pdf"}]}})",
     "invalid args `options` for command `dialog|save`: invalid type: string \"pdf\", expected a sequence"},
    {"dialog|save", R"({"options":{"filters":"pdf"}})",
     "invalid args `options` for command `dialog|save`: invalid type: string \"pdf\", expected a sequence"},
    {"dialog|save", R"({"options":{"defaultPath":3}})",
     "invalid args `options` for command `dialog|save`: invalid type: integer `3`, expected a string"},
    {"dialog|save", R"({"options":{"title":false}})",
     "invalid args `options` for command `dialog|save`: invalid type: boolean `false`, expected a string"},
    {"dialog|save", R"({"options":"x.json"})",
     "invalid args `options` for command `dialog|save`: invalid type: string \"x.json\", expected struct "
     "SaveDialogOptions"},
    // payloads that are no object: the message has no key to be found
    {"dialog|message", "5",
     "invalid args `message` for command `dialog|message`: command dialog|message missing required key message"},
    {"dialog|message", R"("m")",
     "invalid args `message` for command `dialog|message`: command dialog|message missing required key message"},
    {"dialog|message", R"(["m"])",
     "invalid args `message` for command `dialog|message`: command dialog|message missing required key message"},
    {"dialog|message", "null",
     "invalid args `message` for command `dialog|message`: command dialog|message missing required key message"},
    {"dialog|message", "true",
     "invalid args `message` for command `dialog|message`: command dialog|message missing required key message"},
    {"dialog|confirm", R"(["계속할까요?"])",
     "invalid args `message` for command `dialog|confirm`: command dialog|confirm missing required key message"},
    {"dialog|confirm", "0",
     "invalid args `message` for command `dialog|confirm`: command dialog|confirm missing required key message"},
    {"dialog|confirm", R"("계속할까요?")",
     "invalid args `message` for command `dialog|confirm`: command dialog|confirm missing required key message"},
};

}  // namespace test_support
