/*
 * Compares semantic versions. parse_semver checks each text and splits it into three numeric
 * fields, kept as digit strings, plus pre-release identifiers, dropping build metadata once it is
 * validated. compare_semver then orders two parsed versions. Because numbers stay strings, values
 * of up to 20 digits compare without conversion.
 */
#include "main/update/update.hpp"

#include "main/update/failure.hpp"
#include "main/update/names.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace hl::update {

namespace {

struct SemVer {
    std::string major, minor, patch;  // digits, no leading zeros
    std::vector<std::string> pre;
};

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

Result<SemVer> parse_semver(std::string_view text) {
    auto bad = [&](const std::string& why) {
        return fail(kSemVerError, "invalid semantic version `" + std::string(text) + "`: " + why);
    };
    std::string_view rest = text;
    // Build metadata is validated, then discarded, so 1.0.0+a and 1.0.0+b compare equal.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto id : split(rest.substr(plus + 1), '.'))
            if (!is_identifier(id)) return bad("bad build metadata");
        rest = rest.substr(0, plus);
    }
    std::string_view core = rest;
    SemVer v;
    // Only the first dash splits; later dashes belong to identifiers, so 1.0.0-rc-1 has the single
    // identifier rc-1.
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        core = rest.substr(0, dash);
        for (auto id : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(id)) return bad("bad pre-release identifier");
            if (is_digits(id) && id.size() > 1 && id[0] == '0') return bad("leading zero in pre-release number");
            v.pre.emplace_back(id);
        }
    }
    auto nums = split(core, '.');
    if (nums.size() != 3) return bad("expected major.minor.patch");
    for (auto n : nums) {
        if (!is_digits(n)) return bad("version numbers must be digits");
        if (n.size() > 1 && n[0] == '0') return bad("leading zero in version number");
        if (n.size() > 20) return bad("version number too large");
    }
    v.major = nums[0];
    v.minor = nums[1];
    v.patch = nums[2];
    return v;
}

// Numbers without leading zeros: the longer is greater, else byte order.
int compare_numeric(std::string_view a, std::string_view b) {
    // Without leading zeros a longer number is larger: "9" against "10" gives -1 before any bytes
    // are compared.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (int c = compare_numeric(a.major, b.major)) return c;
    if (int c = compare_numeric(a.minor, b.minor)) return c;
    if (int c = compare_numeric(a.patch, b.patch)) return c;
    // A version without a pre-release ranks above one with it: 1.0.0 is greater than 1.0.0-alpha.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        bool xn = is_digits(x), yn = is_digits(y);
        int c = 0;
        // Numeric identifiers compare by value and rank below alphanumeric ones; alphanumeric
        // identifiers compare byte by byte.
        if (xn && yn)
            c = compare_numeric(x, y);
        else if (xn != yn)
            c = xn ? -1 : 1;
        else
            c = x < y ? -1 : (x == y ? 0 : 1);
        if (c) return c;
    }
    // When every shared identifier is equal, more identifiers rank higher: alpha is less than
    // alpha.1.
    if (a.pre.size() == b.pre.size()) return 0;
    return a.pre.size() < b.pre.size() ? -1 : 1;
}

}  // namespace

Result<int> compare_versions(std::string_view a, std::string_view b) {
    const SemVer x = TRY(parse_semver(a));
    const SemVer y = TRY(parse_semver(b));
    return compare_semver(x, y);
}

}  // namespace hl::update
