/*
 * Checks the base-36 writer and the ids built with it. An id has 13 characters: five for the time
 * in seconds, then eight more. The tests check that form and that ids made by several threads at
 * once stay distinct.
 */
#include "foundation/UniqueId.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(UniqueId, ToBase36)
{
    // A to Z stand for 0 to 25 and the digits 0 to 9 for 26 to 35, so 36 is "BA". Short results
    // are padded on the left with A; zero with no minimum gives no characters.
    const struct {
        std::uint64_t value;
        int minDigits;
        const char* text;
    } cases[] = {
        {0, 5, "AAAAA"}, {0, 0, ""},  {35, 1, "9"},  {36, 0, "BA"},    {25, 0, "Z"},
        {26, 0, "0"},    {1, 3, "AAB"}, {1295, 1, "99"}, {36 * 36 * 36 - 1, 3, "999"},
        {~std::uint64_t(0), 0, "D6FOBBCGE2Q2P"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToBase36(c.value, c.minDigits), c.text) << c.value;
}

bool IsIdText(const std::string& id)
{
    if (id.size() != 13)
        return false;
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

TEST(UniqueId, IdsAreThirteenCharactersWithTheTimeFirst)
{
    // 60466176 is 36^5, so the time wraps to fit five digits. It is taken before and after because
    // the second may change in between.
    const std::uint64_t before = std::uint64_t(std::time(nullptr)) % 60466176u;
    const std::string id = MakeUniqueId();
    const std::uint64_t after = std::uint64_t(std::time(nullptr)) % 60466176u;
    ASSERT_TRUE(IsIdText(id)) << id;
    const std::string timePart = id.substr(0, 5);
    EXPECT_TRUE(timePart == ToBase36(before, 5) || timePart == ToBase36(after, 5)) << id;
}

TEST(UniqueId, IdsDoNotRepeatAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(MakeUniqueId());
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto& ids : made) {
        for (const auto& id : ids) {
            EXPECT_TRUE(IsIdText(id)) << id;
            all.insert(id);
        }
    }
    EXPECT_EQ(all.size(), std::size_t(kThreads * kPerThread));
}

} // namespace
