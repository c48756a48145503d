#pragma once

// The day records of the analysis tests' counting processors: one record per
// day and save (a type, an empty key and the day's hit count) under a key of
// the test's own, written and read back in one place.

#include "processors/AnalysisCache.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace nvltest {

using DayTotals = std::map<int64_t, int64_t>;

// Writes one record per day; `beforeEach` runs before each record (a kill
// point, say). False when the cache refused a write.
inline bool WriteDayCounts(CAnalysisCache* cache, const char* key, const DayTotals& days,
                           const std::function<void()>& beforeEach = {})
{
    for (const auto& [day, count] : days) {
        if (beforeEach)
            beforeEach();
        const int32_t type = 3;
        const int64_t value = count;
        if (!cache->OpenWriteStreamForTime({key}, day) ||
            !cache->WriteTimedRecordParts(static_cast<uint32_t>(day), &type, 4, "", 1, &value, 8) ||
            !cache->CloseWriteStream())
            return false;
    }
    return true;
}

// The per-day totals of the cache, every save's records added; empty with
// ok = false when the cache cannot be opened, and ok = false when a stream
// cannot be read or holds a record of another form.
inline DayTotals ReadDayCounts(const std::string& path, const char* key, bool* ok = nullptr)
{
    DayTotals totals;
    bool good = true;
    CAnalysisCache cache;
    if (!cache.Open(path, 2)) {
        good = false;
    } else {
        std::vector<std::string> streams;
        cache.ListDayFiles({key}, streams, 0, 0);
        for (const std::string& stream : streams) {
            if (!cache.OpenStream(stream, false)) {
                good = false;
                break;
            }
            uint32_t length = 0;
            while (const uint8_t* data = cache.ReadRecord(length)) {
                if (length != 4 + 4 + 1 + 8) {
                    good = false;
                    continue;
                }
                uint32_t day = 0;
                int64_t value = 0;
                std::memcpy(&day, data, 4);
                std::memcpy(&value, data + 9, 8);
                totals[day] += value;
            }
            good = good && !cache.HadReadError();
            cache.CloseReadStream();
        }
        cache.Close();
    }
    if (ok)
        *ok = good;
    return totals;
}

inline int64_t Sum(const DayTotals& totals)
{
    int64_t sum = 0;
    for (const auto& [day, count] : totals)
        sum += count;
    return sum;
}

} // namespace nvltest
