#pragma once

// Reading a table's day streams of a report range as one stream of distinct
// keys in key order, without holding the keys.
//
// Every save writes a day's items as a block in ascending key order (the
// order of the day list). A stream holds one or more such blocks (several
// saves of a day, the days of a month staging stream), so the item records
// between two block marks form a sorted run. A first pass over the streams
// finds where each run begins and checks the framing as a whole load would;
// the runs are then read side by side and merged by key: for every distinct
// key its records arrive one after another, in the order in which a plain
// front-to-back load reads them (stream by stream, run by run), so that
// whatever a loader does per record gives the same result. A run whose keys
// do not ascend is reported, and the caller loads the plain way instead.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAnalysisCache;
class StorageStream;

class SortedRunMerge {
public:
    // What a loader makes of an item record (type 3) by its key and value count.
    enum class Check { Take, Ignore, Damaged };
    enum class Result { Done, Cancelled, Damaged, Unsorted, Stopped };

    // streams: the day streams of the range in load order; records whose day
    // lies outside [from, to] are passed over, as a plain load does.
    SortedRunMerge(CAnalysisCache& cache, std::vector<std::string> streams, int64_t from, int64_t to,
                   std::function<Check(const char* key, int32_t count)> check, std::function<bool()> cancelled);
    ~SortedRunMerge();
    SortedRunMerge(const SortedRunMerge&) = delete;
    SortedRunMerge& operator=(const SortedRunMerge&) = delete;

    // Finds the runs. Damaged for a stream that cannot be opened or read, a
    // malformed record, an item record the check calls damaged, or a block
    // left open at the end of a stream.
    Result Scan();

    // Merges the runs found by Scan. record is called for every taken record
    // of a key (in load order), then keyDone once for the key; keyDone
    // returns false to stop the merge (Stopped).
    Result Merge(const std::function<void(const char* key, const int64_t* values, int32_t count, uint32_t day)>& record,
                 const std::function<bool(std::string_view key)>& keyDone);

    std::size_t GetRunCount() const { return m_runs.size(); }

    // The bytes of the streams; -1 when one cannot be opened.
    static int64_t GetStreamBytes(CAnalysisCache& cache, const std::vector<std::string>& streams);

private:
    struct Run;
    bool Advance(Run& run, Result& failure);

    CAnalysisCache& m_cache;
    std::vector<std::string> m_streams;
    int64_t m_from;
    int64_t m_to;
    std::function<Check(const char*, int32_t)> m_check;
    std::function<bool()> m_cancelled;
    std::vector<std::unique_ptr<Run>> m_runs;
};
