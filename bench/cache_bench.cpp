// Writes timed records the way the statistics processors save them (one key
// folder per table, one stream per day, records of an int32 type, a key text and
// int64 values), then reads back a 30-day range the way a report loads it.
//
//   cache_bench [records] [days] [keys] [folder]
//
// Prints the throughput of each phase in MB/s and the size of the cache file.

#include "processors/AnalysisCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

int64_t FileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

constexpr uint32_t kFirstDay = 1356998400;  // 2013-01-01 00:00:00 UTC

struct Workload {
    long records;
    long days;
    long keys;
};

// Writes one save: every key's records spread evenly over the days. Returns the
// payload bytes written, or -1 on failure.
int64_t WriteSave(CAnalysisCache& cache, const Workload& w, uint32_t salt)
{
    const long perStream = std::max(1L, w.records / (w.days * w.keys));
    int64_t bytes = 0;
    char key[96];
    for (long k = 0; k < w.keys; ++k) {
        CAnalysisCache::KeyList keys{"3FC81B09-E98F-4DCD-84EB-" + std::to_string(100000000000 + k)};
        for (long d = 0; d < w.days; ++d) {
            uint32_t day = kFirstDay + static_cast<uint32_t>(d) * 86400;
            if (!cache.OpenWriteStreamForTime(keys, day))
                return -1;
            for (long r = 0; r < perStream; ++r) {
                int32_t type = 1;
                int n = std::snprintf(key, sizeof key, "/section%ld/page%ld.html", r % 37, r ^ salt);
                int64_t values[3] = {r, r * 3, static_cast<int64_t>(r) * 4096};
                if (!cache.WriteTimedRecordParts(day, &type, 4, key, static_cast<size_t>(n) + 1, values, sizeof values))
                    return -1;
                bytes += 4 + 4 + 4 + n + 1 + static_cast<int64_t>(sizeof values);
            }
            if (!cache.CloseWriteStream())
                return -1;
        }
    }
    return bytes;
}

int64_t ReadRange(CAnalysisCache& cache, const Workload& w, time_t from, time_t to, long& records)
{
    int64_t bytes = 0;
    records = 0;
    std::vector<std::string> paths;
    for (long k = 0; k < w.keys; ++k) {
        CAnalysisCache::KeyList keys{"3FC81B09-E98F-4DCD-84EB-" + std::to_string(100000000000 + k)};
        cache.ListDayFiles(keys, paths, from, to);
        for (const std::string& path : paths) {
            if (!cache.OpenStream(path, false))
                return -1;
            uint32_t length = 0;
            while (const uint8_t* p = cache.ReadRecord(length)) {
                uint32_t t = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                if (t >= from && t < to + 86400) {
                    ++records;
                    bytes += 4 + length;
                }
            }
            if (cache.HadReadError() || !cache.CloseReadStream())
                return -1;
        }
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    Workload w{argc > 1 ? std::atol(argv[1]) : 2000000, argc > 2 ? std::atol(argv[2]) : 365,
               argc > 3 ? std::atol(argv[3]) : 40};
    if (w.records <= 0 || w.days <= 0 || w.keys <= 0) {
        std::fprintf(stderr, "usage: cache_bench [records] [days] [keys] [folder]\n");
        return 2;
    }
    std::string folder = argc > 4 ? argv[4] : "/tmp";
    std::string path = folder + "/cache_bench." + std::to_string(::getpid()) + ".db";
    std::printf("records %ld, days %ld, keys %ld, file %s\n", w.records, w.days, w.keys, path.c_str());

    CAnalysisCache cache;
    // First save: a new file (mode 0), every month in its staging stream.
    auto start = Clock::now();
    if (!cache.Open(path, 0)) {
        std::fprintf(stderr, "open failed: %s\n", cache.GetLastErrorText().c_str());
        return 1;
    }
    int64_t bytes = WriteSave(cache, w, 0);
    if (bytes < 0 || !cache.Close()) {
        std::fprintf(stderr, "first save failed: %s\n", cache.GetLastErrorText().c_str());
        return 1;
    }
    double s = Seconds(start);
    std::printf("first save (new file):       %8.1f MB in %6.2f s = %7.1f MB/s, file %" PRId64 " bytes\n",
                bytes / 1e6, s, bytes / 1e6 / s, FileSize(path));

    // Second save into the same file (mode 1): staging streams are appended to
    // and split into day streams.
    start = Clock::now();
    if (!cache.Open(path, 1)) {
        std::fprintf(stderr, "reopen failed: %s\n", cache.GetLastErrorText().c_str());
        return 1;
    }
    bytes = WriteSave(cache, w, 1);
    if (bytes < 0 || !cache.Close()) {
        std::fprintf(stderr, "second save failed: %s\n", cache.GetLastErrorText().c_str());
        return 1;
    }
    s = Seconds(start);
    std::printf("second save (append, split): %8.1f MB in %6.2f s = %7.1f MB/s, file %" PRId64 " bytes\n",
                bytes / 1e6, s, bytes / 1e6 / s, FileSize(path));

    // A report of the last 30 days.
    start = Clock::now();
    if (!cache.Open(path, 2)) {
        std::fprintf(stderr, "read open failed: %s\n", cache.GetLastErrorText().c_str());
        return 1;
    }
    time_t to = kFirstDay + static_cast<time_t>(w.days - 1) * 86400;
    time_t from = to - 29 * 86400;
    long records = 0;
    bytes = ReadRange(cache, w, from, to, records);
    cache.Close();
    s = Seconds(start);
    if (bytes < 0) {
        std::fprintf(stderr, "reading failed: %s\n", cache.GetLastErrorText().c_str());
        return 1;
    }
    std::printf("30-day read:                 %8.1f MB in %6.2f s = %7.1f MB/s, %ld records\n", bytes / 1e6, s,
                bytes / 1e6 / s, records);
    ::unlink(path.c_str());
    return 0;
}
