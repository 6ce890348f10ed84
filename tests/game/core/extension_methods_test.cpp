// Thousands separators and words from compound names.
#include <gtest/gtest.h>

#include <climits>

#include "game/core/extension_methods.h"

using namespace Tolvan::ExtensionMethods;

// Checks the text helpers against tables of inputs and expected results. SeparateNumberWithComma
// groups digits in threes from the right and is tried with whole numbers, doubles and digit
// strings; SeparateTextByUpperCase turns compound names into words. The loops print the input
// beside a mismatch, so the failing row can be found.
TEST(SeparateNumberWithComma, Integers) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},          {7, "7"},          {123, "123"},           {999, "999"},
        {1000, "1,000"},   {1234, "1,234"},   {99999, "99,999"},      {123456, "123,456"},
        {1234567, "1,234,567"},               {INT32_MAX, "2,147,483,647"},
        {-1, "-1"},        {-123, "-123"},    {-1234, "-1,234"},      {-123456, "-123,456"},
        {INT32_MIN, "-2,147,483,648"},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(SeparateNumberWithComma(value), expected) << value;
}

TEST(SeparateNumberWithComma, DoublesAreRoundedToWholeNumbersFirst) {
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Rounding comes before
    // grouping, which is how 999.5 gains a comma, and -0.4 loses its sign.
    const std::pair<double, const char*> cases[] = {
        {1234.4, "1,234"}, {1234.6, "1,235"}, {999.4, "999"},   {999.5, "1,000"}, {0.0, "0"},
        {2.5, "3"},        {-2.5, "-3"},      {-0.4, "0"},      {-999.6, "-1,000"}, {1e12, "1,000,000,000,000"},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(SeparateNumberWithComma(value), expected) << value;
}

TEST(SeparateNumberWithComma, DigitStrings) {
    // Text keeps its leading zeros and may be longer than a signed 64-bit number can hold. A minus
    // sign does not count as a digit, so -100 gets no comma.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"5", "5"}, {"100", "100"}, {"1000", "1,000"}, {"0001000", "0,001,000"},
        {"12345678901234567890", "12,345,678,901,234,567,890"}, {"-100", "-100"}, {"-1000", "-1,000"}, {"-", "-"},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(SeparateNumberWithComma(std::string_view(value)), expected) << value;
}

TEST(SeparateTextByUpperCase, SplitsBeforeCapitalsAndCapitalisesTheFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {"CoinMagnet", "Coin Magnet"}, {"coinMagnet", "Coin Magnet"}, {"HeadStart", "Head Start"},
        {"Shield", "Shield"},          {"ABC", "A B C"},              {"x", "X"},
        {"", ""},                      {"lead normal", "Lead normal"},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(SeparateTextByUpperCase(value), expected) << value;
}
