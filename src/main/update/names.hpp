// Small text helpers for names, versions and archive entries.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace hl::update {

// Lowers only the ASCII letters A to Z; every other byte, including each byte of a UTF-8 sequence,
// passes through unchanged.
inline std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A name that can only ever name a file inside one folder.
inline bool is_plain_file_name(std::string_view name) {
    // Rejects the two names that refer to folders rather than files, and names over 255 bytes.
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Separators of either platform, colons and control bytes below 0x20 are all refused.
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

inline bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps empty parts and always returns at least one: "a..b" gives "a", "" and "b", and an empty
// input gives one empty part.
inline std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto p = s.find(sep);
        parts.push_back(s.substr(0, p));
        if (p == std::string_view::npos) return parts;
        s.remove_prefix(p + 1);
    }
}

}  // namespace hl::update
