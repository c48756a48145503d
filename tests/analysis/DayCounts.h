#pragma once

// The day records of the analysis tests' counting processors: one record per
// day (or per second) and save (a type, an empty key and the hit count) under
// a key of the test's own, written and read back in one place.

#include "processors/AnalysisCache.h"
#include "processors/DataProcessor.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace nvltest {

using DayTotals = std::map<int64_t, int64_t>;

// Writes one record per key of `days` (a day, or any time: the record holds
// it), the records of one UTC day in one stream write; `beforeEach` runs
// before each record (a kill point, say). False when the cache refused a
// write.
inline bool WriteDayCounts(CAnalysisCache* cache, const char* key, const DayTotals& days,
                           const std::function<void()>& beforeEach = {})
{
    for (auto it = days.begin(); it != days.end();) {
        const int64_t day = it->first / 86400 * 86400;
        if (beforeEach)
            beforeEach();
        if (!cache->OpenWriteStreamForTime({key}, it->first))
            return false;
        for (bool first = true; it != days.end() && it->first / 86400 * 86400 == day; ++it, first = false) {
            if (beforeEach && !first)
                beforeEach();
            const int32_t type = 3;
            const int64_t value = it->second;
            if (!cache->WriteTimedRecordParts(static_cast<uint32_t>(it->first), &type, 4, "", 1, &value, 8))
                return false;
        }
        if (!cache->CloseWriteStream())
            return false;
    }
    return true;
}

// Counts hits by their time cut to `bucket` seconds (a day by default; 1
// tells apart lines that each have a time of their own); every save adds one
// record per bucket under `key`.
class HitCounter : public CDataProcessor {
public:
    HitCounter(CAnalyzerMemoryManager* arena, const char* key, int64_t bucket = 86400)
        : CDataProcessor(false, false, arena), m_key(key), m_bucket(bucket)
    {
        m_flags = 0x3;
    }
    void ProcessHit(PackedHitRecord hit) override { ++m_counts[hit.Time() / m_bucket * m_bucket]; }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult SaveToCache(CAnalysisCache* cache) override
    {
        if (!WriteDayCounts(cache, m_key, m_counts))
            return SaveFailed(cache);
        return CacheResult::Done();
    }

private:
    const char* m_key;
    int64_t m_bucket;
    DayTotals m_counts;
};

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
