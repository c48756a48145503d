/*
 * Writes records into a numbered cache stream and reads them back, both as raw framed payloads and
 * through the processor's day range filter. A shared fixture holds one cache, one processor and
 * the name of the current stream, which has to be closed and reopened before its records can be
 * read. Damaged payloads are written straight to the cache to see the reader stop at them. Block
 * writing is compared byte for byte with writing the same records one at a time.
 */
#include "processors/DataProcessor.h"

#include "platform/StorageContainer.h"
#include "processors/AnalysisCache.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Adds nothing to the base class, so the tests see the base behaviour itself.
struct Plain : CDataProcessor {
    Plain() : CDataProcessor(false, false, nullptr) {}
};

// An exact multiple of 86400 (20799 days), so adding 86400 gives the start of the next day.
constexpr uint32_t kDay = 1797033600;

// The directory is declared before the cache, so the cache is destroyed first, while the directory
// object still exists.
struct CacheRecordTest : ::testing::Test {
    nvltest::TempDir dir;
    CAnalysisCache cache;
    Plain processor;
    std::string stream;

    void SetUp() override
    {
        ASSERT_TRUE(cache.Open(dir / "c.db", 0));
        ASSERT_TRUE(cache.CreateNumberedStream({"T"}, true));
        stream = cache.FindFirstNumberedStream({"T"});
    }
    // Switches from writing to reading at the first record of the stream named in the member, so a
    // test that creates another stream must update that name first. A failed ASSERT leaves only
    // this helper, not the calling test.
    void Reopen()
    {
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.OpenStream(stream, false));
    }
};

} // namespace

TEST_F(CacheRecordTest, RecordsFramedAndReadBackWithinTheRange)
{
    const int64_t values[8] = {1, 2, 3, 4, 5, 6, 7, -8};
    ASSERT_TRUE(processor.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
    ASSERT_TRUE(processor.WriteCacheRecord(&cache, 3, "", values, 8, kDay));
    ASSERT_TRUE(processor.WriteCacheRecord(&cache, 3, "next day", values, 1, kDay + 86400));
    ASSERT_TRUE(processor.WriteCacheRecord(&cache, 2, nullptr, nullptr, 0, kDay));
    Reopen();

    uint32_t length = 0;
    // These raw reads check the payload sizes without the processor's parsing. They use up two
    // records, hence the second reopening before the filtered reads.
    ASSERT_NE(cache.ReadRecord(length), nullptr);
    EXPECT_EQ(length, 8u);  // day time and type
    ASSERT_NE(cache.ReadRecord(length), nullptr);
    // Day time, type, the lone NUL of the empty key, and eight values of 8 bytes make 73 bytes.
    EXPECT_EQ(length, 4u + 4 + 1 + 64);
    Reopen();

    processor.SetReportRange(nullptr, kDay, kDay);
    int32_t type = 0, count = -1;
    const char* key = nullptr;
    const int64_t* read = nullptr;
    uint32_t day = 0;
    ASSERT_TRUE(processor.ReadCacheRecord(&cache, type, key, read, count, &day));
    EXPECT_EQ(type, 1);
    // A null key and an empty key stay distinct: the first adds no bytes and comes back null, the
    // second adds its NUL and comes back as "".
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(day, kDay);
    ASSERT_TRUE(processor.ReadCacheRecord(&cache, type, key, read, count, &day));
    EXPECT_EQ(type, 3);
    EXPECT_STREQ(key, "");
    ASSERT_EQ(count, 8);
    EXPECT_EQ(read[7], -8);
    // The record of the next day lies outside the range and is passed over.
    ASSERT_TRUE(processor.ReadCacheRecord(&cache, type, key, read, count, &day));
    EXPECT_EQ(type, 2);
    EXPECT_FALSE(processor.ReadCacheRecord(&cache, type, key, read, count, &day));
}

TEST_F(CacheRecordTest, MalformedPayloadsEndTheReading)
{
    // Explicit lengths keep the embedded NULs, at which a plain literal would be cut. The third
    // payload has 3 bytes after its key, less than one 8-byte value.
    const struct {
        std::string payload;
        bool withDay;
    } cases[] = {
        {std::string("\x03\0\0\0", 4), true},                    // no room for a day time
        {std::string("\0\0\0\0\x03\0\0\0key", 11), true},        // key without NUL
        {std::string("\x03\0\0\0k\0\x01\x02\x03", 9), false},    // values not whole
        {std::string("\x03\0", 2), false},                       // shorter than a type
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = "M" + std::to_string(index++);
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.CreateNumberedStream({name}, true));
        stream = cache.FindFirstNumberedStream({name});
        ASSERT_TRUE(cache.WriteRecord(c.payload.data(), c.payload.size()));
        // For the cases read without a day, a reader that skipped the bad record would find this
        // one and return true.
        const int32_t type = 1;
        ASSERT_TRUE(cache.WriteRecordParts(&type, 4, nullptr, 0, nullptr, 0));  // a good record after it
        Reopen();
        // The widest range is set so that a refusal comes from the payload and not from its day.
        processor.SetReportRange(nullptr, 0, 0x7FFFFFFF);
        int32_t t = 0, count = 0;
        const char* key = nullptr;
        const int64_t* values = nullptr;
        uint32_t day = 0;
        EXPECT_FALSE(processor.ReadCacheRecord(&cache, t, key, values, count, c.withDay ? &day : nullptr))
            << c.payload.size();
    }
}

TEST(DataProcessor, DefaultsAndValueColumnNames)
{
    Plain processor;
    EXPECT_EQ(processor.GetFlags(), 0x13);
    // The constructor was given a null pointer, yet the processor still has a memory manager to
    // offer.
    EXPECT_NE(processor.GetMemoryManager(), nullptr);
    EXPECT_EQ(processor.GetSaveWeight(), 1);
    EXPECT_EQ(processor.GetReportItemCount(), 0);
    EXPECT_FALSE(processor.GetBuilderKind());
    EXPECT_EQ(processor.GetValueColumnName(0x10, false), "Bandwidth");
    EXPECT_EQ(processor.GetValueColumnName(0x10, true), "Bandwidth (KB)");
    // A value id without a column name gives an empty string, even when the unit is asked for.
    EXPECT_EQ(processor.GetValueColumnName(0x6, true), "");
}

namespace {

// The bytes of a stream of the cache.
std::string StreamBytes(CAnalysisCache& cache, const std::string& path)
{
    std::unique_ptr<StorageStream> reader = cache.OpenStreamReader(path);
    if (!reader)
        return "(no stream)";
    std::string bytes(static_cast<std::size_t>(reader->Size()), '\0');
    // Cut to what was really read, so a short read shows up as a shorter string.
    bytes.resize(reader->Read(bytes.data(), bytes.size()));
    return bytes;
}

} // namespace

TEST_F(CacheRecordTest, RecordBlocksWriteTheBytesOfRecordByRecordWrites)
{
    const int64_t values[5] = {0, -1, INT64_MAX, INT64_MIN, 0x0102030405060708};
    const std::string big(CAnalysisCache::kWriteBufferSize + 17, 'k');  // longer than the write buffer
    // The key alone fills the largest record length, so the type, day time and NUL push the record
    // over it.
    const std::string tooLong(CAnalysisCache::kMaxRecordLength, 't');
    struct Record {
        uint32_t day;
        int32_t type;
        const std::string* key;  // null: no key
        int32_t count;
    };
    // The cases keep pointers to these strings, which must therefore outlive them. The path has
    // bytes outside printable ASCII to show that keys are stored unchanged.
    const std::string empty, path = "/a/b?c=\x01\x7f\xff";
    const struct {
        const char* what;
        std::vector<Record> records;
        bool written;
    } cases[] = {
        {"a day's block", {{kDay, 1, nullptr, 0}, {kDay, 3, &path, 5}, {kDay, 3, &empty, 1}, {kDay, 2, nullptr, 0}}, true},
        {"untimed records", {{0, 1, nullptr, 0}, {0, 3, &path, 0}, {0, 3, &empty, 5}}, true},
        {"a record longer than the write buffer", {{kDay, 3, &path, 2}, {kDay, 3, &big, 5}, {kDay, 2, nullptr, 0}}, true},
        {"a record longer than the cache takes", {{kDay, 1, nullptr, 0}, {kDay, 3, &tooLong, 1}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string one = "One" + std::string(c.what), block = "Block" + std::string(c.what);
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.CreateNumberedStream({one}, true));
        bool written = true;
        // The write stands before && so that each record is still attempted after an earlier one
        // has failed.
        for (const Record& r : c.records)
            written = processor.WriteCacheRecord(&cache, r.type, r.key ? r.key->c_str() : nullptr, values, r.count,
                                                 r.day) && written;
        EXPECT_EQ(written, c.written);
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.CreateNumberedStream({block}, true));
        // A record written by itself between blocks keeps its place.
        ASSERT_TRUE(processor.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
        CacheRecordBlock records;
        for (const Record& r : c.records)
            records.Add(r.day, r.type, r.key ? r.key->data() : nullptr, r.key ? r.key->size() : 0, values, r.count);
        // A block is emptied by writing it, whether or not the cache took it.
        EXPECT_EQ(records.WriteTo(&cache), c.written);
        EXPECT_EQ(records.Size(), 0u);
        ASSERT_TRUE(cache.CloseStreams());
        if (!c.written) {
            // Only the single record written first is left: 8 bytes of day time and type plus 4 of
            // framing. The short record ahead of the oversized one in the block is not written
            // either.
            EXPECT_EQ(StreamBytes(cache, cache.FindFirstNumberedStream({block})).size(), 12u);
            continue;
        }
        const std::string expected = StreamBytes(cache, cache.FindFirstNumberedStream({one}));
        const std::string got = StreamBytes(cache, cache.FindFirstNumberedStream({block}));
        // Needed before substr(12), which throws on a shorter string. It also catches the 11
        // characters returned for a stream that cannot be opened.
        ASSERT_GE(got.size(), 12u);
        EXPECT_TRUE(got.substr(12) == expected) << got.size() - 12 << " bytes written, " << expected.size() << " expected";
    }
}
