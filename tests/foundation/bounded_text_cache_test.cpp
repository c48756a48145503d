#include "foundation/BoundedTextCache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

std::string Input(std::size_t i)
{
    return "Mozilla/5.0 (agent " + std::to_string(i) + ")";
}

TEST(BoundedTextCache, AnswersWhatWasStoredAndNothingElse)
{
    BoundedTextCache cache(8);
    EXPECT_EQ(cache.Find("a"), nullptr);
    cache.Store("a", "A");
    cache.Store("", "empty");
    cache.Store(std::string_view("b\0c", 3), "B");
    ASSERT_NE(cache.Find("a"), nullptr);
    EXPECT_EQ(*cache.Find("a"), "A");
    EXPECT_EQ(*cache.Find(""), "empty");
    EXPECT_EQ(*cache.Find(std::string_view("b\0c", 3)), "B");
    EXPECT_EQ(cache.Find("b"), nullptr);
    EXPECT_EQ(cache.Size(), 3u);
    cache.Clear();
    EXPECT_EQ(cache.Find("a"), nullptr);
    EXPECT_EQ(cache.Size(), 0u);
}

// A log of fewer distinct agents than the bound, asked for over and over in
// any order: once stored, no agent is ever dropped.
TEST(BoundedTextCache, FewerInputsThanTheLimitAreNeverDropped)
{
    constexpr std::size_t kLimit = 1000;
    BoundedTextCache cache(kLimit);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, kLimit - 1);
    std::size_t stores = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string input = Input(pick(random));
        if (!cache.Find(input)) {
            cache.Store(input, input + " answer");
            ++stores;
        }
    }
    EXPECT_EQ(stores, cache.Size());
    EXPECT_LE(cache.Size(), kLimit);
}

// Many more distinct inputs than the bound: the size stays at the bound,
// every answer found is the one stored for that input (the slots stay
// consistent through the replacements), and an input asked for between
// two passes of the sweep stays.
TEST(BoundedTextCache, PastTheLimitKeepsTheBoundAndTheInputsInUse)
{
    constexpr std::size_t kLimit = 257;
    BoundedTextCache cache(kLimit);
    std::map<std::string, std::string> stored;
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, 20 * kLimit);
    cache.Store("kept", "K");
    for (int i = 0; i < 50000; ++i) {
        const std::string input = Input(pick(random));
        if (const std::string* found = cache.Find(input)) {
            ASSERT_EQ(*found, stored.at(input)) << input;
        } else {
            const std::string answer = input + "/" + std::to_string(i);
            cache.Store(input, answer);
            stored[input] = answer;
        }
        ASSERT_LE(cache.Size(), kLimit);
        if (i % 100 == 0) {
            ASSERT_NE(cache.Find("kept"), nullptr) << i;
        }
    }
    EXPECT_EQ(cache.Size(), kLimit);
    std::size_t found = 0;
    for (const auto& [input, answer] : stored) {
        if (const std::string* hit = cache.Find(input)) {
            EXPECT_EQ(*hit, answer);
            ++found;
        }
    }
    EXPECT_EQ(found + 1, kLimit);  // "kept" is not in the model
}

} // namespace
