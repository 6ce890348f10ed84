/*
 * Converts between UTF-8 bytes and code points. DecodeUtf8 holds the validity rules, and
 * Utf8Length counts its output, so each replacement character counts as one. AppendUtf8 and
 * PopUtf8 work on the end of a string.
 */
#include "platform/ui/utf8.h"

namespace Tolvan::Platform::UI {

std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the string gives one U+FFFD and ends the decoding.
        if (i + len > s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // After a bad continuation byte only the lead is skipped, since that byte may start a
            // character of its own. A complete but forbidden sequence such as ED A0 80 is skipped
            // whole and gives one U+FFFD.
            i += ok ? len : 1;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The value's range picks the number of bytes: U+00E9 is below 0x800 and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string EncodeUtf8(const std::vector<char32_t>& cps) {
    std::string out;
    for (char32_t c : cps) AppendUtf8(out, c);
    return out;
}

size_t Utf8Length(std::string_view s) { return DecodeUtf8(s).size(); }

void PopUtf8(std::string& s) {
    if (s.empty()) return;
    // Steps back over continuation bytes to the lead byte, so for 61 E2 82 AC the last three bytes
    // go.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

} // namespace Tolvan::Platform::UI
