/*
 * Makes, checks and stores player names. A chosen name is decoded one code point at a time, each
 * is classified through a sorted range table, and the stored spelling is built in the same pass. A
 * bad name ends in a 400 through Refuse, while IsPrintableText uses the same decoder and table but
 * answers false. EnsureName gives a player without a name a generated one.
 */
#include "cloud/identity/player_names.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <optional>

#include "cloud/wire/wire.h"
#include "cloud/crypto/crypto.h"

namespace Tolvan::Cloud {

std::string GenerateName() {
    static const char* adjectives[] = {"Swift", "Rapid", "Bold", "Wild", "Silent", "Lucky", "Brave", "Steady",
                                       "Fierce", "Clever", "Nimble", "Mighty", "Blazing", "Rolling", "Daring", "Sly"};
    static const char* nouns[] = {"Rider", "Biker", "Racer", "Drifter", "Comet", "Falcon", "Tiger", "Rocket",
                                  "Piston", "Throttle", "Nomad", "Ghost", "Wolf", "Spark", "Cyclone", "Raven"};
    // Bytes 0 and 1 pick the words, bytes 2 and 3 the number: 0, 16, 1, 171 give "Swift", "Rider"
    // (16 % 16 = 0) and 1 * 256 + 171 = 427, so "SwiftRider#0427". LooksGenerated must be kept in
    // step with this format.
    const std::string r = RandomBytes(4);
    auto byte = [&](int i) { return unsigned(static_cast<unsigned char>(r[size_t(i)])); };
    const unsigned number = ((byte(2) << 8) | byte(3)) % 10000;
    return fmt::format("{}{}#{:04}", adjectives[byte(0) % 16], nouns[byte(1) % 16], number);
}

namespace {

constexpr const char* kFullwidthAmpersand = "\xEF\xBC\x86"; // U+FF06

[[noreturn]] void Refuse(const std::string& why) {
    throw ApiError(400, ErrorCodes::kInvalidName, why);
}

// Decodes one UTF-8 character at `i` (advancing it); absent for bytes that are not well-formed UTF-8.
std::optional<char32_t> DecodeNext(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // The leading bits give the length. Zero marks a byte that cannot start a character, such as a
    // continuation byte; the next line also refuses a character cut off by the end of the text.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > s.size()) return std::nullopt;
    // The mask drops the length bits: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. EF BC 86 gives 0xF,
    // then 0x3FC, then 0xFF06.
    char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    // The least value each length may encode, which refuses overlong forms: C0 80 decodes to 0,
    // below 0x80. Surrogates and values past U+10FFFF are refused too.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
    i += length;
    return cp;
}

char32_t NextCodePoint(const std::string& s, size_t& i) {
    const auto cp = DecodeNext(s, i);
    if (!cp) Refuse("a name must be UTF-8 text");
    return *cp;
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

enum class NameCharacter { Base, Mark, Symbol };
struct NameCharacterRange {
    char32_t first, last;
    NameCharacter kind;
};
// Both ends of a range are inclusive. The ranges must be sorted by first and must not overlap,
// because NameCharacterOf searches by halves and tests just one candidate, the last range starting
// at or before the character.
constexpr NameCharacterRange kNameCharacters[] = {
#include "cloud/identity/name_characters.inc"
};

// What a printable character is: a letter, number, punctuation or space (a base), a mark (shown on
// the character before it), or a symbol; absent for anything else. A name holds bases and marks.
std::optional<NameCharacter> NameCharacterOf(char32_t c) {
    const auto* end = std::end(kNameCharacters);
    const auto* it = std::upper_bound(std::begin(kNameCharacters), end, c,
                                      [](char32_t v, const NameCharacterRange& r) { return v < r.first; });
    if (it == std::begin(kNameCharacters)) return std::nullopt;
    --it;
    if (c > it->last) return std::nullopt;
    return it->kind;
}

// Letters that show nothing: the Hangul fillers.
bool IsFiller(char32_t c) {
    return c == 0x115f || c == 0x1160 || c == 0x3164 || c == 0xffa0;
}

// The form the service gives generated names: adjective, noun, "#" and four digits.
bool LooksGenerated(const std::string& stored) {
    // Tests the form, not the word lists, so "Ab#1234" matches too. It expects the stored
    // spelling: "My Name#1234" has become "My&Name#1234", and the "&" is no letter, so it does not
    // match.
    const size_t hash = stored.find('#');
    if (hash == std::string::npos || hash == 0 || stored.size() != hash + 5) return false;
    for (size_t i = hash + 1; i < stored.size(); ++i)
        if (stored[i] < '0' || stored[i] > '9') return false;
    for (size_t i = 0; i < hash; ++i)
        if (!((stored[i] >= 'A' && stored[i] <= 'Z') || (stored[i] >= 'a' && stored[i] <= 'z'))) return false;
    return true;
}

bool IsBlank(char32_t c) {
    return c == ' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000 || c == 0x3164 || c == 0xffa0;
}

} // namespace

std::string StoredNameFor(const std::string& chosen, NameSpelling spelling) {
    std::string stored;
    stored.reserve(chosen.size());
    size_t characters = 0;
    bool onlyBlank = true;
    bool afterBase = false;
    for (size_t i = 0; i < chosen.size();) {
        const size_t begin = i;
        const char32_t c = NextCodePoint(chosen, i);
        if (IsControl(c)) Refuse("a name may not hold control characters");
        if (IsInvisibleOrDirectional(c) || IsFiller(c))
            Refuse("a name may not hold invisible or text-direction characters");
        const auto kind = NameCharacterOf(c);
        if (!kind || *kind == NameCharacter::Symbol)
            Refuse("a name may hold only letters, numbers, punctuation and spaces");
        if (*kind == NameCharacter::Mark && !afterBase)
            Refuse("an accent or other mark in a name must follow a letter or number");
        const bool ampersand = c == '&';
        // A mark keeps this true, so several marks can stack on one letter. After a blank, or an
        // "&" that stands for a space, a mark has nothing to sit on and is refused.
        afterBase = !IsBlank(c) && !(ampersand && spelling == NameSpelling::Stored);
        ++characters;
        onlyBlank = onlyBlank && (IsBlank(c) || (ampersand && spelling == NameSpelling::Stored));
        // "A & B" becomes "A&&&B" as Stored; as Shown, the middle "&" turns into U+FF06. Other
        // characters are copied byte for byte.
        if (c == ' ') stored.push_back('&');
        else if (ampersand && spelling == NameSpelling::Shown) stored += kFullwidthAmpersand;
        else stored.append(chosen, begin, i - begin);
    }
    if (characters == 0) Refuse("a name may not be empty");
    if (onlyBlank) Refuse("a name may not be only spaces");
    if (characters > kMaxNameLength) Refuse(fmt::format("a name may have at most {} characters", kMaxNameLength));
    if (LooksGenerated(stored))
        Refuse("a name of the form NameName#1234 is kept for the names the service gives");
    return stored;
}

// Unlike StoredNameFor, it accepts symbols, and a mark may follow one. Empty text counts as
// printable.
bool IsPrintableText(const std::string& text) {
    bool afterBase = false;
    for (size_t i = 0; i < text.size();) {
        const auto c = DecodeNext(text, i);
        if (!c || *c == '<' || *c == '>' || IsInvisibleOrDirectional(*c)) return false;
        const auto kind = NameCharacterOf(*c);
        if (!kind || (*kind == NameCharacter::Mark && !afterBase)) return false;
        afterBase = *c != ' ';
    }
    return true;
}

// Reading and writing in the caller's one transaction lets an existing name win over a generated
// one.
std::string EnsureName(SqlTransaction& tx, const std::string& playerId, int64_t nowMillis) {
    auto rows = tx.Query("SELECT name FROM players WHERE id = $1", {playerId});
    if (rows.empty()) throw ApiError(404, ErrorCodes::kNotFound, "no such player");
    if (auto name = rows[0].OptionalText(0)) return *name;
    std::string name = GenerateName();
    tx.Execute("UPDATE players SET name = $1, updated_at = $2 WHERE id = $3", {name, nowMillis, playerId});
    return name;
}

} // namespace Tolvan::Cloud
