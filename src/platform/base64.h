/*
 * Packs every three input bytes into a 24-bit number and emits it as four 6-bit characters.
 */
#pragma once
// Standard base64 (RFC 4648, with padding), for bytes that travel inside JSON.
#include <cstdint>
#include <string>
#include <string_view>

namespace Tolvan::Platform {

inline std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Where char is signed, the cast keeps bytes from 0x80 up from sign-extending over their
        // neighbours.
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        // One leftover byte ends in two pads: "M" gives "TQ==".
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[v & 63] : '=');
    }
    return out;
}

} // namespace Tolvan::Platform
