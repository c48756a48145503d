#include "foundation/UniqueId.h"

#include <ctime>
#include <mutex>
#include <random>

namespace {

constexpr std::uint64_t k36Pow3 = 36ull * 36 * 36;
constexpr std::uint64_t k36Pow5 = k36Pow3 * 36 * 36;

// Plain data, zero until the first id is made.
constinit std::uint64_t s_uniqueIdCounter = 0;
constinit std::mutex s_uniqueIdLock;

// Milliseconds since the system started, wrapped to 32 bits like the tick
// count that callers of the id expect.
std::uint32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
    return std::uint32_t(ms);
}

} // namespace

std::string ToBase36(std::uint64_t value, int minDigits)
{
    char digits[64];
    int count = 0;
    while (value != 0) {
        const int digit = int(value % 36);
        digits[count++] = char(digit < 26 ? 'A' + digit : '0' + (digit - 26));
        value /= 36;
    }
    std::string text;
    if (minDigits > count)
        text.assign(std::size_t(minDigits - count), 'A');
    while (count > 0)
        text += digits[--count];
    return text;
}

std::string MakeUniqueId()
{
    const std::uint64_t now = std::uint64_t(std::time(nullptr));
    const std::uint64_t t = now % k36Pow5;
    const std::uint64_t k = TickCount() % k36Pow5;

    std::uint64_t counter;
    {
        std::lock_guard<std::mutex> guard(s_uniqueIdLock);
        if (s_uniqueIdCounter == 0) {
            // Seeded from the time so that two processes rarely start alike.
            std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(now));
            s_uniqueIdCounter = std::uniform_int_distribution<std::uint64_t>(0, 32767)(generator);
        }
        counter = s_uniqueIdCounter;
        s_uniqueIdCounter = (s_uniqueIdCounter + 1) % 0xFFFFFFFFull;
    }
    return ToBase36(t, 5) + ToBase36(counter % k36Pow3, 3) + ToBase36(k, 5);
}
