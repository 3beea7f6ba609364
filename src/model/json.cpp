// The value model: numbers, member lookup, objects kept in key order.
#include "model/json.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace hl::json {

double Value::number() const {
    // Integers above 2^53 in magnitude do not all fit a double and round to the nearest one.
    if (is_int()) return static_cast<double>(as_int());
    if (is_uint()) return static_cast<double>(as_uint());
    return as_float();
}

const Value* Value::find(std::string_view key) const {
    // A value that is not an object has no members, so the lookup gives null rather than failing.
    if (!is_object()) return nullptr;
    auto it = as_object().find(key);
    return it == as_object().end() ? nullptr : &it->second;
}

namespace {
// string_view's < compares chars as unsigned bytes, the same order as less_key. This lets
// lower_bound search members that from_unordered sorted.
bool key_less(const Object::Member& m, std::string_view key) { return std::string_view(m.first) < key; }

// Byte order of two keys; most keys differ in their first byte.
bool less_key(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    // The first bytes decide most pairs: "b" against "apple" returns false here, with no memcmp.
    if (n && a[0] != b[0]) return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    // When one key is a prefix of the other, the shorter key comes first: "ab" sorts before "abc".
    return c < 0 || (c == 0 && a.size() < b.size());
}
}  // namespace

const Object::Member* Object::find(std::string_view key) const {
    // The binary search relies on members_ being sorted by key with no repeats, which from_sorted
    // and from_unordered are expected to leave.
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    return it != members_.end() && it->first == key ? &*it : end();
}

Object::Member* Object::find(std::string_view key) {
    // The const lookup does the search. Casting its result back is sound because *this is
    // non-const here.
    return const_cast<Member*>(std::as_const(*this).find(key));
}

Object Object::from_sorted(std::vector<Member> members) {
    Object o;
    // The members are taken as given, with no sorting or duplicate check, so the caller must pass
    // them already sorted with unique keys.
    o.members_ = std::move(members);
    return o;
}

Object Object::from_unordered(std::span<Member> members) {
    const size_t n = members.size();
    // Positions in the order of their keys; stable, so that of equal keys the last one given comes last.
    thread_local std::vector<uint32_t> order;
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    auto less = [&](uint32_t a, uint32_t b) { return less_key(members[a].first, members[b].first); };
    // For 24 members or fewer, an insertion sort is used. It stays stable, because it stops at the
    // first earlier key that is not greater.
    if (n > 24) {
        std::stable_sort(order.begin(), order.end(), less);
    } else {
        for (size_t i = 1; i < n; ++i) {
            const uint32_t x = order[i];
            size_t j = i;
            for (; j > 0 && less(x, order[j - 1]); --j) order[j] = order[j - 1];
            order[j] = x;
        }
    }
    Object o;
    o.members_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Member& m = members[order[i]];
        // Among equal keys only the last one given is kept. For {"a":1,"a":2}, the sorted order is
        // a(0), a(1), so a(0) is skipped and "a":2 stays. Kept members are moved out of the span,
        // leaving those entries moved-from.
        if (i + 1 < n && members[order[i + 1]].first == m.first) continue;
        o.members_.push_back(std::move(m));
    }
    return o;
}

}  // namespace hl::json
