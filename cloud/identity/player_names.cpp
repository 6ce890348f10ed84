/*
 * Makes random player names and turns chosen ones into the form the database keeps. StoredNameFor
 * decodes the text one character at a time, throws a 400 ApiError at the first character it
 * refuses, and judges emptiness, blankness and length once the whole text is read. EnsureName
 * works in the caller's transaction, so a generated name is kept only if that transaction commits.
 */
#include "cloud/identity/player_names.h"

#include <fmt/format.h>

#include "cloud/api/api_error.h"
#include "cloud/crypto/crypto.h"

namespace Tolvan::Cloud {

// Four random bytes make a name: one picks each word and two form the number. Bytes 0x11, 0x02,
// 0x01, 0xAB give index 1, index 2 and 0x01AB = 427, so "RapidRacer#0427".
std::string GenerateName() {
    // Both lists must keep at least 16 entries, because the indexes below are taken modulo 16.
    static const char* adjectives[] = {"Swift", "Rapid", "Bold", "Wild", "Silent", "Lucky", "Brave", "Steady",
                                       "Fierce", "Clever", "Nimble", "Mighty", "Blazing", "Rolling", "Daring", "Sly"};
    static const char* nouns[] = {"Rider", "Biker", "Racer", "Drifter", "Comet", "Falcon", "Tiger", "Rocket",
                                  "Piston", "Throttle", "Nomad", "Ghost", "Wolf", "Spark", "Cyclone", "Raven"};
    const std::string r = RandomBytes(4);
    // Without the cast a signed char such as 0xAB would widen to 0xFFFFFFAB and swamp the high
    // byte of the number.
    auto byte = [&](int i) { return unsigned(static_cast<unsigned char>(r[size_t(i)])); };
    const unsigned number = ((byte(2) << 8) | byte(3)) % 10000;
    return fmt::format("{}{}#{:04}", adjectives[byte(0) % 16], nouns[byte(1) % 16], number);
}

namespace {

constexpr const char* kFullwidthAmpersand = "\xEF\xBC\x86"; // U+FF06

[[noreturn]] void Refuse(const std::string& why) {
    throw ApiError(400, ErrorCodes::kInvalidName, why);
}

// Decodes one UTF-8 character at `i` (advancing it); refuses bytes that are not well-formed UTF-8.
char32_t NextCodePoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // The lead byte's top bits give the length. A continuation byte (0x80 to 0xBF) or anything
    // from 0xF8 up gives 0 and is refused.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > s.size()) Refuse("a name must be UTF-8 text");
    // Keeps the lead byte's payload bits: 0xC3 0xA9 starts as 0x03, and the loop makes it (3 << 6)
    // | 0x29 = 0xE9.
    char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) Refuse("a name must be UTF-8 text");
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    // Smallest code point allowed for each length, so overlong forms are refused: 0xC0 0xA0
    // decodes to 0x20, below 0x80. Surrogates are refused too.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) Refuse("a name must be UTF-8 text");
    i += length;
    return cp;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Characters that change the direction of the text around them, or that take no room at all: with
// them a name can pose as another or hide what it says.
bool IsInvisibleOrDirectional(char32_t c) {
    return (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2069) ||
           c == 0x061c || c == 0x180e || c == 0xfeff || c == 0x00ad || c == 0x034f || (c >= 0xfe00 && c <= 0xfe0f);
}

// Such characters are allowed inside a name; only a name made up entirely of them is refused.
bool IsBlank(char32_t c) {
    return c == ' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000 || c == 0x3164 || c == 0xffa0;
}

} // namespace

// "A B&C" becomes "A&B&C" when Stored; when Shown, its ampersand becomes U+FF06 instead.
std::string StoredNameFor(const std::string& chosen, NameSpelling spelling) {
    std::string stored;
    stored.reserve(chosen.size());
    size_t characters = 0;
    bool onlyBlank = true;
    for (size_t i = 0; i < chosen.size();) {
        const size_t begin = i;
        const char32_t c = NextCodePoint(chosen, i);
        if (IsControl(c)) Refuse("a name may not hold control characters");
        if (IsInvisibleOrDirectional(c)) Refuse("a name may not hold invisible or text-direction characters");
        ++characters;
        const bool ampersand = c == '&';
        // A Stored "&" will show as a space, so "&&" is blank there but a valid name when Shown.
        onlyBlank = onlyBlank && (IsBlank(c) || (ampersand && spelling == NameSpelling::Stored));
        if (c == ' ') stored.push_back('&');
        else if (ampersand && spelling == NameSpelling::Shown) stored += kFullwidthAmpersand;
        else stored.append(chosen, begin, i - begin);
    }
    // Tested before onlyBlank, which is still true for an empty name.
    if (characters == 0) Refuse("a name may not be empty");
    if (onlyBlank) Refuse("a name may not be only spaces");
    // Counts characters, not bytes, so the stored string can be longer than kMaxNameLength bytes.
    if (characters > kMaxNameLength) Refuse(fmt::format("a name may have at most {} characters", kMaxNameLength));
    return stored;
}

// Submit calls this before it writes a score, so an unknown player's score ends in the 404 here.
std::string EnsureName(SqlTransaction& tx, const std::string& playerId, int64_t nowMillis) {
    auto rows = tx.Query("SELECT name FROM players WHERE id = $1", {playerId});
    if (rows.empty()) throw ApiError(404, ErrorCodes::kNotFound, "no such player");
    if (auto name = rows[0].OptionalText(0)) return *name;
    std::string name = GenerateName();
    tx.Execute("UPDATE players SET name = $1, updated_at = $2 WHERE id = $3", {name, nowMillis, playerId});
    return name;
}

} // namespace Tolvan::Cloud
