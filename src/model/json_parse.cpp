// Reading JSON text into the value model.
#include "model/json.hpp"

#include "model/utf8.hpp"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace hl::json {

namespace {

// Whether a number token's magnitude is below 1, judged from its text: the
// place of its leading non-zero digit plus its exponent. Used for tokens
// beyond the double range, which overflow or underflow by hundreds of places.
bool below_one(std::string_view t) {
    if (!t.empty() && t[0] == '-') t.remove_prefix(1);
    auto e = t.find_first_of("eE");
    long long exp10 = 0;
    if (e != std::string_view::npos) {
        std::string_view ex = t.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
        for (char c : ex) exp10 = std::min(exp10 * 10 + (c - '0'), 1000000000LL);
        if (neg) exp10 = -exp10;
    }
    std::string_view mant = t.substr(0, e);
    auto point = mant.find('.');
    std::string_view whole = mant.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? std::string_view{} : mant.substr(point + 1);
    long long place = 0;
    if (auto lead = whole.find_first_not_of('0'); lead != std::string_view::npos) {
        place = static_cast<long long>(whole.size() - lead) - 1;
    } else {
        auto f = frac.find_first_not_of('0');
        if (f == std::string_view::npos) return true;  // zero
        place = -static_cast<long long>(f) - 1;
    }
    return place + exp10 < 0;
}

// A number token classified by its text: integers only without fraction and
// exponent, within [-2^63, 2^64-1], and never the negative zero.
Value number_from_text(std::string_view t) {
    bool has_frac_or_exp = t.find_first_of(".eE") != std::string_view::npos;
    if (!has_frac_or_exp) {
        if (t[0] == '-') {
            int64_t i = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
            if (ec == std::errc() && p == t.data() + t.size() && i != 0) return Value(i);
        } else {
            uint64_t u = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u);
            if (ec == std::errc() && p == t.data() + t.size()) return Value(u);
        }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: keep the sign, as a reader rounding to nearest would.
        bool neg = t[0] == '-';
        d = below_one(t) ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
    }
    return Value(d);
}

namespace od = simdjson::ondemand;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_number_token(std::string_view t) {
    size_t i = 0;
    const size_t n = t.size();
    auto digit = [&](size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
    if (i < n && t[i] == '-') ++i;
    if (!digit(i)) return false;
    if (t[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == n;
}

// The first '"' or '\\' in [p, end), or end; sixteen bytes at a time.
// The text is padded, so a block may reach past end.
const char* find_quote_or_backslash(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    while (p < end) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        if (mask) return std::min(p + __builtin_ctz(static_cast<unsigned>(mask)), end);
        p += 16;
    }
    return end;
#else
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
#endif
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p (p + 4 <= end), or -1.
long hex4(const char* p, const char* end) {
    if (end - p < 4) return -1;
    long v = 0;
    for (int k = 0; k < 4; ++k) {
        int d = hex_digit(p[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

void put_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reads the string whose text starts at p (after its opening quote) into
// out; returns the position after the closing quote, or null on a bad
// escape. The bytes are already known to be UTF-8 without raw control
// characters. A surrogate escape without its other half reads as U+FFFD, as
// the web platform encodes such a string in UTF-8.
const char* read_string(const char* p, const char* end, std::string& out) {
    const char* q = find_quote_or_backslash(p, end);
    out = std::string(p, q);
    for (;;) {
        if (q == end) return nullptr;
        if (*q == '"') return q + 1;
        if (end - q < 2) return nullptr;
        p = q + 2;
        switch (q[1]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                long c = hex4(p, end);
                if (c < 0) return nullptr;
                p += 4;
                if (c >= 0xD800 && c <= 0xDBFF) {
                    long low = end - p >= 6 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2, end) : -1;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        p += 6;
                    } else {
                        c = 0xFFFD;
                    }
                } else if (c >= 0xDC00 && c <= 0xDFFF) {
                    c = 0xFFFD;
                }
                put_utf8(out, static_cast<uint32_t>(c));
                break;
            }
            default:
                return nullptr;
        }
        q = find_quote_or_backslash(p, end);
        out.append(p, q);
    }
}

// Where the first byte that does not begin a UTF-8 character lies.
size_t first_invalid_utf8(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
        size_t len = 1;
        if (static_cast<unsigned char>(t[i]) >= 0x80 && utf8::next_char(t, i, len) < 0) return i;
        i += len;
    }
    return i;
}

// Builds the value model from simdjson's on-demand reader. simdjson finds
// the structure and checks UTF-8 and raw control characters; strings and
// numbers are read here from their raw text, so the rules above hold.
class Reader {
public:
    Reader(std::string_view text, ParseError* error, size_t max_values)
        : text_(text), error_(error), max_values_(max_values), values_left_(max_values) {}

    bool read_root(od::document& doc, Value& out) {
        od::json_type type;
        if (fail_on(doc.type().get(type), text_.data())) return false;
        if (type == od::json_type::array || type == od::json_type::object) {
            od::value v;
            if (fail_on(doc.get_value().get(v), text_.data())) return false;
            if (!read(v, out, 0)) return false;
            const char* rest = nullptr;
            auto e = doc.current_location().get(rest);
            if (e == simdjson::OUT_OF_BOUNDS) return true;
            return fail(simdjson::error_message(simdjson::TRAILING_CONTENT), e ? text_.data() : rest);
        }
        std::string_view token;
        if (fail_on(doc.raw_json_token().get(token), text_.data())) return false;
        if (!count_value(token.data())) return false;
        // A root scalar's token runs to the end of the text unless something follows it.
        const char* after = token.data() + token.size();
        if (after != text_.data() + text_.size())
            return fail(simdjson::error_message(simdjson::TRAILING_CONTENT), after);
        return scalar(doc, type, token, out);
    }

private:
    std::string_view text_;
    ParseError* error_;
    size_t max_values_;
    size_t values_left_;  // how many more values the text may hold
    // Values are freed recursively, so nesting is bounded.
    static constexpr size_t kMaxDepth = 512;
    // The keys of the last object read at a depth, in the order given, and
    // each one's place in key order; empty when that object repeated a key.
    struct Layout {
        std::vector<std::string> keys;
        std::vector<uint32_t> slot;
        // Whether each key has neither '"' nor '\\', so that it is written as itself.
        std::vector<char> plain;
    };
    // Scratch lists for the array or object being read at one depth, and that depth's layout.
    struct Level {
        std::vector<Value> items;
        std::vector<Object::Member> members;
        Layout layout;
    };
    // Made as deep as the text goes; a deque, so that adding one keeps the others in place.
    std::deque<Level> levels_;

    Level& level(size_t depth) {
        while (levels_.size() <= depth) levels_.emplace_back();
        return levels_[depth];
    }

    // Keeps the keys of `members` as the layout; false (and an empty layout)
    // when a key is repeated.
    static bool remember(Layout& layout, const std::vector<Object::Member>& members) {
        const size_t n = members.size();
        layout.keys.clear();
        layout.slot.clear();
        layout.plain.clear();
        std::vector<uint32_t> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return members[a].first < members[b].first; });
        for (size_t i = 1; i < n; ++i)
            if (members[order[i]].first == members[order[i - 1]].first) return false;
        layout.slot.resize(n);
        for (size_t i = 0; i < n; ++i) layout.slot[order[i]] = static_cast<uint32_t>(i);
        for (const auto& m : members) {
            layout.keys.push_back(m.first);
            layout.plain.push_back(m.first.find_first_of("\"\\") == std::string::npos);
        }
        return true;
    }

    bool fail(std::string message, const char* at) {
        if (error_) {
            error_->message = std::move(message);
            error_->offset = at >= text_.data() && at <= text_.data() + text_.size()
                                 ? static_cast<size_t>(at - text_.data()) : 0;
        }
        return false;
    }
    bool fail_on(simdjson::error_code e, const char* at) {
        return e != simdjson::SUCCESS && !fail(simdjson::error_message(e), at);
    }
    // Counts one more value; false (and the error) past the text's bound.
    bool count_value(const char* at) {
        if (values_left_ > 0) {
            --values_left_;
            return true;
        }
        fail("too many values: more than " + std::to_string(max_values_), at);
        if (error_) error_->too_many_values = true;
        return false;
    }

    bool read(od::value& v, Value& out, size_t depth) {
        od::json_type type;
        std::string_view token = v.raw_json_token();
        if (fail_on(v.type().get(type), token.data())) return false;
        if (!count_value(token.data())) return false;
        switch (type) {
            case od::json_type::array: {
                if (depth >= kMaxDepth) return fail("nesting too deep", token.data());
                od::array a;
                if (fail_on(v.get_array().get(a), token.data())) return false;
                // Elements gather in this depth's scratch list, then move into a list of their size.
                auto& items = level(depth).items;
                items.clear();
                for (auto element : a) {
                    if (fail_on(element.error(), token.data())) return false;
                    od::value& e = element.value_unsafe();
                    if (!read(e, items.emplace_back(), depth + 1)) return false;
                }
                out.data.emplace<Array>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
                return true;
            }
            case od::json_type::object: {
                if (depth >= kMaxDepth) return fail("nesting too deep", token.data());
                od::object o;
                if (fail_on(v.get_object().get(o), token.data())) return false;
                // Objects at one depth mostly repeat the keys of the one before (records
                // of a list): then each member goes straight to its place in key order.
                Level& here = level(depth);
                Layout& layout = here.layout;
                const size_t known = layout.keys.size();
                std::vector<Object::Member> placed(known);
                size_t matched = 0;
                bool on_layout = known > 0;
                auto& members = here.members;
                members.clear();
                // Leaves the layout: the members so far go to the scratch list, in the order given.
                auto leave_layout = [&] {
                    for (size_t i = 0; i < matched; ++i) members.push_back(std::move(placed[layout.slot[i]]));
                    on_layout = false;
                };
                for (auto member : o) {
                    // Used in place: a copy of the field stalls on reading back what was just stored.
                    if (fail_on(member.error(), token.data())) return false;
                    od::field& f = member.value_unsafe();
                    const char* k = f.key().raw();
                    if (on_layout && matched < known) {
                        Object::Member& m = placed[layout.slot[matched]];
                        const std::string& want = layout.keys[matched];
                        const char* end = text_.data() + text_.size();
                        // A plain key's bytes and then the closing quote: the same key, with nothing to decode.
                        bool same = layout.plain[matched] && static_cast<size_t>(end - k) > want.size() &&
                                    std::memcmp(k, want.data(), want.size()) == 0 && k[want.size()] == '"';
                        if (same) {
                            m.first = want;
                        } else {
                            if (!read_string(k, end, m.first)) return fail("invalid escape in string", k);
                            same = m.first == want;
                        }
                        if (same) {
                            if (!read(f.value(), m.second, depth + 1)) return false;
                            ++matched;
                            continue;
                        }
                        std::string key = std::move(m.first);
                        leave_layout();
                        members.emplace_back().first = std::move(key);
                        if (!read(f.value(), members.back().second, depth + 1)) return false;
                        continue;
                    }
                    if (on_layout) leave_layout();
                    Object::Member& m = members.emplace_back();
                    if (!read_string(k, text_.data() + text_.size(), m.first)) return fail("invalid escape in string", k);
                    if (!read(f.value(), m.second, depth + 1)) return false;
                }
                if (on_layout && matched == known) {
                    out.data.emplace<Object>(Object::from_sorted(std::move(placed)));
                    return true;
                }
                if (on_layout) leave_layout();
                if (!remember(layout, members)) {
                    out.data.emplace<Object>(Object::from_unordered(members));
                    return true;
                }
                // Each key once: the layout's places already give the key order.
                std::vector<Object::Member> sorted(members.size());
                for (size_t i = 0; i < members.size(); ++i) sorted[layout.slot[i]] = std::move(members[i]);
                out.data.emplace<Object>(Object::from_sorted(std::move(sorted)));
                return true;
            }
            default:
                return scalar(v, type, token, out);
        }
    }

    template <class V>
    bool scalar(V& v, od::json_type type, std::string_view token, Value& out) {
        switch (type) {
            case od::json_type::string: {
                // Taken, so that the reader moves past it itself: a string it skipped
                // unread could be taken for a key when a colon follows it.
                od::raw_json_string taken;
                if (fail_on(v.get_raw_json_string().get(taken), token.data())) return false;
                std::string& s = out.data.emplace<std::string>();
                const char* end = token.data() + token.size();
                const char* after = read_string(token.data() + 1, end, s);
                if (!after) return fail("invalid escape in string", token.data());
                for (; after < end; ++after)
                    if (!is_space(*after)) return fail(simdjson::error_message(simdjson::TAPE_ERROR), after);
                return true;
            }
            case od::json_type::number: {
                while (!token.empty() && is_space(token.back())) token.remove_suffix(1);
                if (!is_number_token(token)) return fail(simdjson::error_message(simdjson::NUMBER_ERROR), token.data());
                out = number_from_text(token);
                return true;
            }
            case od::json_type::boolean: {
                bool b = false;
                if (fail_on(v.get_bool().get(b), token.data())) return false;
                out = Value(b);
                return true;
            }
            case od::json_type::null: {
                bool null = false;
                if constexpr (std::is_same_v<V, od::document>) {
                    // simdjson 3.0 misreads a root null followed by white space.
                    while (!token.empty() && is_space(token.back())) token.remove_suffix(1);
                    null = token == "null";
                } else if (fail_on(v.is_null().get(null), token.data())) {
                    return false;
                }
                if (!null) return fail(simdjson::error_message(simdjson::N_ATOM_ERROR), token.data());
                out = Value();
                return true;
            }
            default:
                return fail(simdjson::error_message(simdjson::TAPE_ERROR), token.data());
        }
    }
};

// Each thread reuses one reader and one padded buffer for every text. After
// a text above this size the buffer's pages are handed back to the system
// lazily: they stay for the next call unless memory runs short, so no thread
// holds on to the memory of a huge text.
constexpr size_t kKeptPages = size_t{32} << 20;

// The text copied with simdjson's padding after it, in memory kept from call to call.
class PaddedBuffer {
public:
    std::string_view fill(std::string_view text) {
        const size_t need = text.size() + simdjson::SIMDJSON_PADDING;
        if (need > capacity_) {
            // Grown without keeping the old bytes: they are written over at once.
            data_.reset();
            capacity_ = std::max(need, capacity_ + capacity_ / 2);
            data_.reset(new char[capacity_]);
        }
        std::memcpy(data_.get(), text.data(), text.size());
        std::memset(data_.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        size_ = text.size();
        return {data_.get(), text.size()};
    }
    size_t capacity() const { return capacity_; }
    // After a large text: its pages may go back to the system (they read as
    // zero or as they were when used again; either is written over).
    void release_if_large() {
#if defined(MADV_FREE)
        if (size_ <= kKeptPages) return;
        const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = (reinterpret_cast<uintptr_t>(data_.get()) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<uintptr_t>(data_.get()) + capacity_) & ~(page - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_FREE);
#endif
    }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace

std::optional<Value> parse(std::string_view text, ParseError* error, size_t max_values) {
    // JSON has no raw NUL anywhere.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) *error = {"NUL byte in the text", nul};
        return std::nullopt;
    }
    // simdjson reads up to its padding past the end of the text.
    thread_local PaddedBuffer padded;
    thread_local od::parser parser;
    const std::string_view copy = padded.fill(text);
    struct Release {
        PaddedBuffer& b;
        ~Release() { b.release_if_large(); }
    } release{padded};

    od::document doc;
    auto e = parser.iterate(copy.data(), copy.size(), padded.capacity()).get(doc);
    if (e) {
        if (error) {
            error->message = simdjson::error_message(e);
            error->offset = e == simdjson::UTF8_ERROR ? first_invalid_utf8(text) : 0;
        }
        return std::nullopt;
    }
    Value root;
    Reader reader(copy, error, max_values);
    if (!reader.read_root(doc, root)) return std::nullopt;
    return root;
}

}  // namespace hl::json
