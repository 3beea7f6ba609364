/*
 * Encodes bytes to padded standard Base64 through libsodium, and decodes with a strict reader of
 * its own that reports the first bad symbol by its offset. The decoder runs every full quad before
 * the last group through a lookup table. It then reads the last group on its own, so that padding,
 * length and leftover bits can all be checked there.
 */
#include "export/base64.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace hl::b64 {

namespace {

constexpr uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

// Maps each of the 256 byte values to its six-bit index in the alphabet, or to kInvalid. One
// lookup therefore both checks and decodes a symbol; '=' stays kInvalid and the decoder handles it
// itself.
constexpr std::array<uint8_t, 256> make_table() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kInvalid;
    constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
    return t;
}
constexpr auto kTable = make_table();

// The byte is printed as a decimal number, so a line feed at offset 8 reads as symbol 10, offset
// 8.
Err<std::string> symbol_error(size_t offset, uint8_t byte) {
    return Err{"Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + "."};
}

}  // namespace

std::string encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    // The length libsodium gives counts a terminating zero: for 5 input bytes it is 9, that is
    // eight symbols with padding plus the zero dropped below.
    const size_t len = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(len, '\0');
    sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(len - 1);  // the terminating zero
    return out;
}

Result<std::string> decode(std::string_view text) {
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    const size_t rem = n % 4;

    // A stray last symbol (a line end, say) is the likeliest fault of a
    // length that leaves one symbol over: name it first.
    if (rem == 1 && in[n - 1] != kPad && kTable[in[n - 1]] == kInvalid) return symbol_error(n - 1, in[n - 1]);

    // Every quad but the last (which may carry padding) must be pure alphabet.
    const size_t body = rem == 0 ? (n >= 4 ? n - 4 : 0) : n - rem;
    std::string out;
    out.reserve(n / 4 * 3 + 3);
    // Four symbols fold into 24 bits, six bits each, and the three pushes take them out high byte
    // first.
    for (size_t i = 0; i < body; i += 4) {
        uint32_t acc = 0;
        for (size_t j = 0; j < 4; ++j) {
            const uint8_t v = kTable[in[i + j]];
            if (v == kInvalid) return symbol_error(i + j, in[i + j]);
            acc = acc << 6 | v;
        }
        out.push_back(static_cast<char>(acc >> 16));
        out.push_back(static_cast<char>(acc >> 8));
        out.push_back(static_cast<char>(acc));
    }

    // The last group: symbols, then padding only from its third place on.
    uint8_t morsels[4] = {};
    size_t count = 0;
    size_t padding = 0;
    size_t first_pad = 0;
    uint8_t last_symbol = 0;
    for (size_t k = 0; body + k < n; ++k) {
        const uint8_t b = in[body + k];
        if (b == kPad) {
            // '=' in the first or second place of the last group can never be valid.
            if (k < 2) return symbol_error(body + k, b);
            if (padding == 0) first_pad = k;
            ++padding;
            continue;
        }
        if (padding > 0) return symbol_error(body + first_pad, kPad);
        const uint8_t v = kTable[b];
        if (v == kInvalid) return symbol_error(body + k, b);
        last_symbol = b;
        morsels[count++] = v;
    }
    // Fewer than two symbols in the last group cannot carry a byte. Empty input still passes and
    // decodes to an empty string.
    if (n > 0 && count < 2) return Err{"Invalid input length: " + std::to_string(body + count)};
    // Unpadded input fails here: "QUJDQQ" leaves the tail "QQ" with no padding, and 2 is not a
    // multiple of 4.
    if ((padding + count) % 4 != 0) return Err{"Invalid padding"};

    const uint32_t acc = uint32_t(morsels[0]) << 18 | uint32_t(morsels[1]) << 12 | uint32_t(morsels[2]) << 6 |
                         uint32_t(morsels[3]);
    const size_t whole = count == 0 ? 0 : count - 1;  // bytes carried by `count` symbols
    // The bits the last symbol holds beyond the bytes it carries must be zero. "QQ==" carries one
    // byte, so the mask is 0xFFFF; acc has only bit 16 set, and the input decodes to "A". "QR=="
    // sets bit 12 and is refused at offset 1.
    const uint32_t unused = whole == 0 ? 0 : (1u << (24 - 8 * whole)) - 1;
    if (acc & unused)
        return Err{"Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                   std::to_string(body + count - 1) + "."};
    for (size_t b = 0; b < whole; ++b) out.push_back(static_cast<char>(acc >> (16 - 8 * b)));
    return out;
}

}  // namespace hl::b64
