/*
 * Tests two caches that spare repeated work: one keeps the time range of each log file, the other
 * page titles by URL. A time range is stored under a key made of path and log format, and it is
 * returned only while the log's signature still matches. Both caches drop the least recently used
 * entry when full, and a successful lookup counts as use. The file test builds the binary cache
 * file byte by byte, so the helpers here must stay in step with the layout that Load reads.
 */
#include <gtest/gtest.h>

#include "settings/LogSource.h"
#include "settings/PageTitleCache.h"
#include "settings/TimeRangeCache.h"
#include "util/TempDir.h"

#include <ctime>
#include <string>

namespace {

// Low byte first: 0x1234 is written as 34 12.
void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// The value is made unsigned before shifting so that negative numbers give well-defined bytes; -1
// becomes four FF bytes.
void Put32(std::string& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// Builds one record: a 16-bit body length, then key and signature, each after its own 16-bit
// length, then eight 32-bit values. A one-byte key with a five-byte signature gives a body of
// 2+1+2+5+32 = 42 bytes, or 44 with the length in front. The leading length does not count itself.
std::string Record(const std::string& key, const std::string& signature, int32_t first, int32_t last)
{
    std::string body;
    Put16(body, static_cast<uint16_t>(key.size()));
    body += key;
    Put16(body, static_cast<uint16_t>(signature.size()));
    body += signature;
    Put32(body, first);
    Put32(body, last);
    for (int i = 0; i < 5; ++i)
        Put32(body, 100 + i);
    Put32(body, 4096);
    std::string out;
    Put16(out, static_cast<uint16_t>(body.size()));
    return out + body;
}

} // namespace

TEST(TimeRangeCache, RecordLookupAndSignatureChange)
{
    TimeRangeCache cache;
    CLogFormat format;
    TimeRangeValues values;
    values.firstHitTime = 10;
    values.lastHitTime = 20;
    values.further[4] = 7;
    cache.Record(format, "/logs/a.log", "100 5", values);
    // A record without a path or without a signature is ignored, so the count stays at one after
    // three calls.
    cache.Record(format, "", "100 5", values);  // nothing
    cache.Record(format, "/logs/b.log", "", values);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_TRUE(cache.IsChanged());

    TimeRangeValues out;
    ASSERT_TRUE(cache.Lookup(format, "/logs/a.log", "100 5", out));
    EXPECT_EQ(out.firstHitTime, 10);
    EXPECT_EQ(out.lastHitTime, 20);
    EXPECT_EQ(out.further[4], 7);
    // The test leaves finalValue alone, so -1 is its default, carried through the cache unchanged.
    EXPECT_EQ(out.finalValue, -1);
    EXPECT_FALSE(cache.Lookup(format, "/logs/a.log", "", out));
    // The log changed: the entry goes, so it is read again.
    EXPECT_FALSE(cache.Lookup(format, "/logs/a.log", "200 6", out));
    // Even the signature that matched before fails now, which shows that the mismatch removed the
    // entry and did not merely report it.
    EXPECT_FALSE(cache.Lookup(format, "/logs/a.log", "100 5", out));
    EXPECT_EQ(cache.GetCount(), 0u);

    cache.Record(format, "/logs/a.log", "s", values);
    cache.Remove(format, "/logs/a.log");
    EXPECT_EQ(cache.GetCount(), 0u);

    CLogFormat apache;
    apache.Format = CLogFormat::Apache;
    // The key is the path, followed by a line break and the format's key text if there is any. The
    // same log read in another format can thus have its own entry.
    EXPECT_EQ(TimeRangeCache::MakeKey(format, "x"), "x" + (format.GetKeyText().empty() ? std::string() : "\n" + format.GetKeyText()));
    EXPECT_EQ(TimeRangeCache::MakeKey(apache, "x"), "x\n" + apache.GetKeyText());
}

TEST(TimeRangeCache, LeastRecentlyUsedGoesFirst)
{
    TimeRangeCache cache;
    CLogFormat format;
    TimeRangeValues values;
    // Fills the cache to its limit of 10000, log0 being the oldest.
    for (int i = 0; i < 10000; ++i)
        cache.Record(format, "log" + std::to_string(i), "sig", values);
    TimeRangeValues out;
    ASSERT_TRUE(cache.Lookup(format, "log0", "sig", out));  // now the newest
    // One entry too many. The lookup has just renewed log0, so log1 is the oldest and has to go.
    cache.Record(format, "log10000", "sig", values);
    EXPECT_EQ(cache.GetCount(), 10000u);
    EXPECT_TRUE(cache.Lookup(format, "log0", "sig", out));
    EXPECT_FALSE(cache.Lookup(format, "log1", "sig", out));
}

TEST(TimeRangeCache, LoadsTheFile)
{
    nvltest::TempDir dir;
    TimeRangeCache cache;
    cache.SetLogCacheFolder(dir.Path());
    CLogFormat format;
    const std::string key = TimeRangeCache::MakeKey(format, "/logs/a.log");
    std::string bytes;
    // The file opens with a 16-bit version number, here 2, and the records follow without a count.
    Put16(bytes, 2);
    bytes += Record(key, "sig-a", 1000, 2000) + Record(TimeRangeCache::MakeKey(format, "/logs/b.log"), "sig-b", 3, 4);
    ASSERT_TRUE(nvltest::WriteFileBytes(cache.GetFilePath(), bytes));
    cache.Load();
    EXPECT_FALSE(cache.IsChanged());
    EXPECT_FALSE(cache.GetFileSignature().empty());
    TimeRangeValues out;
    ASSERT_TRUE(cache.Lookup(format, "/logs/a.log", "sig-a", out));
    EXPECT_EQ(out.firstHitTime, 1000);
    EXPECT_EQ(out.lastHitTime, 2000);
    EXPECT_EQ(out.further[0], 100);
    EXPECT_EQ(out.finalValue, 4096);
    EXPECT_EQ(cache.GetCount(), 2u);

    // Every cut loads the whole records before it and never reads past the end.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_TRUE(nvltest::WriteFileBytes(cache.GetFilePath(), bytes.substr(0, cut)));
        cache.Load();
        EXPECT_LE(cache.GetCount(), 1u);
    }

    std::string version1 = bytes;
    // The low byte comes first, so this turns version 2 into 1. The records are still intact, yet
    // none is loaded.
    version1[0] = 1;
    ASSERT_TRUE(nvltest::WriteFileBytes(cache.GetFilePath(), version1));
    cache.Load();
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(PageTitleCache, LookupAgeAndLimit)
{
    PageTitleCache cache;
    const int64_t now = std::time(nullptr);
    cache.Add("https://example.com/a", "Page A", now);
    // 31 days old, which is past the age the cache accepts when the lookup asks for a fresh title.
    cache.Add("https://example.com/old", "Old page", now - 31 * 86400);
    std::string title;
    EXPECT_TRUE(cache.Lookup(&title, "https://example.com/a", true, false));
    EXPECT_EQ(title, "Page A");
    EXPECT_TRUE(cache.HasTitle("https://example.com/a"));
    EXPECT_FALSE(cache.Lookup(&title, "", false, false));
    EXPECT_FALSE(cache.Lookup(&title, std::string(4096, 'x'), false, false));
    EXPECT_FALSE(cache.Lookup(&title, "https://example.com/none", false, false));

    // The order matters: without the age check the old title is still served, but the checked
    // lookup that follows refuses it and removes it, so the last one fails even without the check.
    EXPECT_TRUE(cache.Lookup(&title, "https://example.com/old", false, false));
    EXPECT_EQ(title, "Old page");
    EXPECT_FALSE(cache.Lookup(&title, "https://example.com/old", true, false));
    EXPECT_FALSE(cache.Lookup(&title, "https://example.com/old", false, false));  // removed

    cache.SetLimit(2);
    cache.Add("u1", "1", now);
    // Both places are taken by now. This lookup makes page A newer than u1, so adding u2 pushes
    // out u1.
    EXPECT_TRUE(cache.Lookup(&title, "https://example.com/a", false, false));  // newest again
    cache.Add("u2", "2", now);
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_FALSE(cache.HasTitle("u1"));
    EXPECT_TRUE(cache.HasTitle("https://example.com/a"));
}
