#pragma once
// Player names: generated ones ("SwiftRider#0427"), and the stored form of a chosen one. The stored
// form never holds a space: each space is stored as "&", and the game shows "&" as a space again.
// An ampersand the player means as such is stored as U+FF06 (FULLWIDTH AMPERSAND), so that it never
// reads back as a space and every name stored before keeps its meaning.
#include <cstdint>
#include <string>

#include "cloud/store/store.h"

namespace Tolvan::Cloud {

inline constexpr size_t kMaxNameLength = 50; // characters, after spaces became "&"

// How a chosen name is written.
enum class NameSpelling {
    // "&" already stands for a space (what the game sends: it replaces spaces by "&" itself);
    // remaining spaces become "&" too.
    Stored,
    // The name exactly as it is to be shown: spaces become "&", an "&" stays an ampersand.
    Shown,
};

std::string GenerateName();
// The stored form of a name a player chose; throws ApiError (400 invalid_name) when it cannot be one:
// not UTF-8, control characters, direction overrides or zero-width characters, anything but letters,
// numbers, punctuation, spaces and marks that follow a letter or number, blank, too long, or of the
// form of a generated name.
std::string StoredNameFor(const std::string& chosen, NameSpelling spelling = NameSpelling::Stored);
// Whether text shown to every player as it stands (leaderboard metadata) is printable: UTF-8 of
// letters, numbers, punctuation, symbols, spaces and marks after them, with no controls, line breaks,
// format or private-use characters, code points not yet assigned, or markup ("<", ">").
bool IsPrintableText(const std::string& text);
// The player's name, generating and storing one first when the player has none (inside a write).
std::string EnsureName(SqlTransaction& tx, const std::string& playerId, int64_t nowMillis);

} // namespace Tolvan::Cloud
