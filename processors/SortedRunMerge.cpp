/*
 * Merges sorted stretches of cache records, possibly spread over several streams, into one pass in
 * ascending key order while holding only the current records of each run. Scan must come first: it
 * reads the streams through, checks the records in the day range and notes where each run starts.
 * Merge then gives every noted run its own reader, and a heap picks the smallest key while Advance
 * moves single runs on. Read errors and malformed records come back as results, and a key out of
 * order is found only during Merge.
 */
#include "processors/SortedRunMerge.h"

#include "platform/StorageContainer.h"
#include "processors/AnalysisCache.h"
#include "processors/DataProcessor.h"

#include <queue>

namespace {

constexpr int32_t kBegin = kRecordBlockStart;
constexpr int32_t kEnd = kRecordBlockEnd;
constexpr int32_t kItem = kRecordValues;

enum class ReadOutcome { Record, End, Damaged };

// One record of the framing (u32 length, payload) from a reader of its own.
ReadOutcome ReadOneRecord(StorageStream& reader, std::vector<uint8_t>& buffer, uint32_t& length)
{
    uint8_t head[4];
    std::size_t got = 0;
    try {
        // No bytes at all means the stream ended cleanly between records; 1 to 3 bytes mean it was
        // cut off inside a length.
        got = reader.Read(head, 4);
        if (got == 0)
            return ReadOutcome::End;
        if (got < 4)
            return ReadOutcome::Damaged;
        // The length is stored low byte first, whatever the byte order of the machine: 10 01 00 00
        // (hex) is 272.
        length = static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                 static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24;
        // Checked before the resize, so that a corrupt length cannot ask for a huge buffer.
        if (length > CAnalysisCache::kMaxRecordLength)
            return ReadOutcome::Damaged;
        // The buffer only grows and may hold leftovers of a longer record, so callers must go by
        // length, not by its size.
        if (buffer.size() < length)
            buffer.resize(length);
        if (reader.Read(buffer.data(), length) != length)
            return ReadOutcome::Damaged;
    } catch (const std::exception&) {
        return ReadOutcome::Damaged;
    }
    return ReadOutcome::Record;
}

// The next record whose day lies in [from, to], decoded; records of other
// days are passed over.
struct RangeRecord {
    int64_t day = 0;
    int32_t type = 0;
    // Points into the buffer the record was read into, so it holds only until that buffer is used
    // again.
    const char* key = nullptr;
    int32_t count = 0;
};

ReadOutcome ReadRangeRecord(StorageStream& reader, std::vector<uint8_t>& buffer, int64_t from, int64_t to,
                            std::vector<int64_t>& values, RangeRecord& record)
{
    for (;;) {
        uint32_t length = 0;
        const ReadOutcome outcome = ReadOneRecord(reader, buffer, length);
        if (outcome != ReadOutcome::Record)
            return outcome;
        // The first 4 bytes are the day; a record with nothing behind them has no body to decode.
        if (length <= 4)
            return ReadOutcome::Damaged;
        const int64_t day = DecodeCacheRecordTime(buffer.data());
        // Tested before the body is decoded, so the bodies of records outside the range, block
        // marks included, are not examined.
        if (day < from || day > to)
            continue;
        record = RangeRecord{};
        record.day = day;
        if (!DecodeCacheRecordBody(buffer.data() + 4, length - 4, record.type, record.key, values, record.count))
            return ReadOutcome::Damaged;
        return ReadOutcome::Record;
    }
}

} // namespace

// A stretch of items between block marks. Scan fills in order, stream and start; the other fields
// are the reading position of Merge.
struct SortedRunMerge::Run {
    std::size_t order = 0;  // place in load order
    std::size_t stream = 0;
    StorageStream::Position start;
    std::unique_ptr<StorageStream> reader;
    // Two record buffers, so that the previous key stays readable for the
    // order check while the next record is read.
    std::vector<uint8_t> buffers[2];
    // Index of the buffer that key points into; the other one is free for the next read.
    int current = 0;
    // Overwritten by each record read, so valuePointer is good only until the run advances.
    std::vector<int64_t> values;
    std::string_view key;
    const int64_t* valuePointer = nullptr;
    int32_t count = 0;
    uint32_t day = 0;
    bool atEnd = false;
};

SortedRunMerge::SortedRunMerge(CAnalysisCache& cache, std::vector<std::string> streams, int64_t from, int64_t to,
                               std::function<Check(const char*, int32_t)> check, std::function<bool()> cancelled)
    : m_cache(cache), m_streams(std::move(streams)), m_from(from), m_to(to), m_check(std::move(check)),
      m_cancelled(std::move(cancelled))
{
}

SortedRunMerge::~SortedRunMerge() = default;

// Adds up the full stream sizes, not just the part in a day range; -1 means a stream could not be
// opened.
int64_t SortedRunMerge::GetStreamBytes(CAnalysisCache& cache, const std::vector<std::string>& streams)
{
    int64_t bytes = 0;
    for (const std::string& name : streams) {
        std::unique_ptr<StorageStream> reader = cache.OpenStreamReader(name);
        if (!reader)
            return -1;
        bytes += reader->Size();
    }
    return bytes;
}

// Finds the runs without keeping any items. The list is rebuilt on each call, in stream order and
// then by position, and that place becomes the run's order for equal keys.
SortedRunMerge::Result SortedRunMerge::Scan()
{
    m_runs.clear();
    std::vector<uint8_t> buffer;
    std::vector<int64_t> values;
    for (std::size_t s = 0; s < m_streams.size(); ++s) {
        if (m_cancelled && m_cancelled())
            return Result::Cancelled;
        std::unique_ptr<StorageStream> reader = m_cache.OpenStreamReader(m_streams[s]);
        if (!reader)
            return Result::Damaged;
        bool open = false;
        bool runHasItems = false;
        StorageStream::Position runStart;
        try {
            // Items ahead of the first block mark form a run as well, starting here.
            runStart = reader->Tell();
            for (;;) {
                RangeRecord record;
                const ReadOutcome outcome = ReadRangeRecord(*reader, buffer, m_from, m_to, values, record);
                if (outcome == ReadOutcome::End)
                    break;
                if (outcome == ReadOutcome::Damaged)
                    return Result::Damaged;
                const int32_t type = record.type;
                const char* const key = record.key;
                const int32_t count = record.count;
                // Either mark closes the run before it, which is noted only if the check took at
                // least one of its items. Begin, a, c, end, begin, b, end gives two runs: a, c and
                // b.
                if (type == kBegin || type == kEnd) {
                    open = type == kBegin;
                    if (runHasItems) {
                        auto run = std::make_unique<Run>();
                        run->order = m_runs.size();
                        run->stream = s;
                        run->start = runStart;
                        m_runs.push_back(std::move(run));
                    }
                    // The start lies behind the mark; if it lay before it, Advance would meet the
                    // mark first and take the run as finished.
                    runStart = reader->Tell();
                    runHasItems = false;
                    continue;
                }
                if (type != kItem)
                    continue;
                const Check check = m_check(key, count);
                if (check == Check::Damaged)
                    return Result::Damaged;
                if (check == Check::Take)
                    runHasItems = true;
            }
        } catch (const std::exception&) {
            return Result::Damaged;
        }
        // The stream may end without a mark after its last items, so that run is noted here.
        if (runHasItems) {
            auto run = std::make_unique<Run>();
            run->order = m_runs.size();
            run->stream = s;
            run->start = runStart;
            m_runs.push_back(std::move(run));
        }
        // A block that never ends is damage, not the end of the data.
        if (open)
            return Result::Damaged;
    }
    return Result::Done;
}

// Moves the run to its next taken item. True also covers the end of the run, which the caller must
// tell by atEnd; false comes only with failure set.
bool SortedRunMerge::Advance(Run& run, Result& failure)
{
    for (;;) {
        // Reads into the buffer that does not hold the current key. Ignored records go into this
        // same buffer, as current changes only when an item is taken.
        std::vector<uint8_t>& buffer = run.buffers[1 - run.current];
        RangeRecord record;
        const ReadOutcome outcome = ReadRangeRecord(*run.reader, buffer, m_from, m_to, run.values, record);
        if (outcome == ReadOutcome::End) {
            run.atEnd = true;
            return true;
        }
        if (outcome == ReadOutcome::Damaged) {
            failure = Result::Damaged;
            return false;
        }
        const int64_t day = record.day;
        const int32_t type = record.type;
        const char* const key = record.key;
        const int32_t count = record.count;
        if (type == kBegin || type == kEnd) {
            run.atEnd = true;
            return true;
        }
        if (type != kItem)
            continue;
        const Check check = m_check(key, count);
        if (check == Check::Damaged) {
            failure = Result::Damaged;
            return false;
        }
        if (check == Check::Ignore)
            continue;
        // A default view has null data, which marks a run with no item taken yet. A key repeated
        // within one run also counts as unsorted.
        const std::string_view next(key);
        // Keys of one run ascend strictly; anything else cannot be merged.
        if (run.key.data() && next <= run.key) {
            failure = Result::Unsorted;
            return false;
        }
        // From here the buffer just read is protected and the one with the older key is free.
        run.current = 1 - run.current;
        run.key = next;
        run.valuePointer = count > 0 ? run.values.data() : nullptr;
        run.count = count;
        run.day = static_cast<uint32_t>(day);
        return true;
    }
}

// Calls record for each item in key order, then keyDone once per key. Runs a, c and b, c give a,
// b, then c from the earlier run and c from the later one. A failure can turn up after callbacks
// have already run, so the caller may have received part of the data by then.
SortedRunMerge::Result SortedRunMerge::Merge(
    const std::function<void(const char* key, const int64_t* values, int32_t count, uint32_t day)>& record,
    const std::function<bool(std::string_view key)>& keyDone)
{
    // The run that holds the smallest key comes first; among equal keys the
    // one read first by a plain load.
    auto later = [](const Run* a, const Run* b) {
        // The queue puts its greatest element on top, so the comparison is reversed to bring up
        // the smallest key, then the lowest order.
        const int c = a->key.compare(b->key);
        return c != 0 ? c > 0 : a->order > b->order;
    };
    std::priority_queue<Run*, std::vector<Run*>, decltype(later)> heap(later);
    Result failure = Result::Done;
    for (auto& run : m_runs) {
        // Runs of the same stream are read at different places in turn, so they cannot share a
        // reader.
        run->reader = m_cache.OpenStreamReader(m_streams[run->stream]);
        if (!run->reader)
            return Result::Damaged;
        try {
            run->reader->Seek(run->start);
        } catch (const std::exception&) {
            return Result::Damaged;
        }
        // Clears the previous key, so that the first item is not compared with one left from an
        // earlier merge.
        run->key = std::string_view();
        run->atEnd = false;
        if (!Advance(*run, failure))
            return failure;
        if (run->atEnd)
            run->reader.reset();
        else
            heap.push(run.get());
    }
    std::string key;
    uint32_t keys = 0;
    while (!heap.empty()) {
        // Cancellation is asked for once every 4096 keys, to keep the call out of most rounds.
        if ((++keys & 0xFFF) == 0 && m_cancelled && m_cancelled())
            return Result::Cancelled;
        // A copy, because advancing the runs reuses the buffers their key views point into.
        key.assign(heap.top()->key);
        while (!heap.empty() && heap.top()->key == key) {
            Run* run = heap.top();
            // Taken off the heap before it advances: changing the key of a run inside the heap
            // would break the heap's order.
            heap.pop();
            record(key.c_str(), run->valuePointer, run->count, run->day);
            // Must follow the record call, since it overwrites the values just handed over.
            if (!Advance(*run, failure))
                return failure;
            if (run->atEnd)
                run->reader.reset();
            else
                heap.push(run);
        }
        // Asked once all runs holding this key have passed on their items; false ends the merge
        // early.
        if (!keyDone(key))
            return Result::Stopped;
    }
    return Result::Done;
}
