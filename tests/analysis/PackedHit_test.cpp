/*
 * Packs a LogHit into one memory block, reads the fields back through the record's accessors, and
 * checks the byte layout they depend on. The record follows its PackedHit header directly and
 * starts with the offset table, then the fields. A packed hit is released either singly with
 * FreePackedHit or, once appended to a list, together with that list by FreeHitList.
 */
#include "processors/PackedHit.h"

#include "EngineTestUtil.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST(PackedHit, RecordIsLaidOutWithItsOffsetTable)
{
    HitDraft draft;
    draft.host = "host.example";
    draft.url = "/a/b.html";
    draft.user = "bob";
    draft.referrer = "http://ref/";
    draft.agent = "UA";
    draft.query = "x=1";
    draft.status = 404;
    auto hit = MakeHit(draft);
    Set(hit->vhost, "www");
    Set(hit->server, "srv");
    hit->bytes = 1234567890123LL;
    hit->clientIPv4 = 0x0100007F;
    hit->timeTakenMs = 77;
    hit->trackerSpider = 1;
    hit->win32Status = 5;
    hit->port = 8080;
    hit->hitClass = 1;
    hit->spider = 1;

    PackedHit* packed = MakePackedHit(*hit);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->record, reinterpret_cast<uint8_t*>(packed) + sizeof(PackedHit));
    const PackedHitRecord r = packed->Record();
    // The table fills bytes 0 to 41, so the first field starts at 42; the size takes two bytes and
    // the time four, which puts the host at 48.
    EXPECT_EQ(r.Offset(PackedSize), 42);
    EXPECT_EQ(r.Offset(PackedTime), 44);
    EXPECT_EQ(r.Offset(PackedHost), 48);
    // Texts: 12 + 9 + 3 + 11 + 2 + 3 + 3 + 3 + 3 = 49, plus the fixed 99 bytes.
    EXPECT_EQ(r.Size(), 49 + 99);
    // Fields follow each other in index order without padding.
    EXPECT_EQ(r.Offset(PackedUrl), 48 + 13);
    EXPECT_EQ(r.Offset(PackedBytes), r.Offset(PackedStatus) + 4);
    EXPECT_EQ(r.Offset(PackedVHost), r.Offset(PackedBytes) + 8);
    EXPECT_EQ(r.Offset(PackedPort) + 4, r.Size());

    EXPECT_EQ(r.Time(), static_cast<int32_t>(kSaturday));
    EXPECT_EQ(r.Host(), "host.example");
    // CText relies on a zero after the text, so "host.example" takes 13 bytes, not 12.
    EXPECT_STREQ(r.CText(PackedHost), "host.example");
    EXPECT_EQ(r.Url(), "/a/b.html");
    EXPECT_EQ(r.User(), "bob");
    EXPECT_EQ(r.Referrer(), "http://ref/");
    EXPECT_EQ(r.Agent(), "UA");
    EXPECT_EQ(r.Method(), "GET");
    EXPECT_EQ(r.Status(), 404);
    EXPECT_EQ(r.Bytes(), 1234567890123LL);
    EXPECT_EQ(r.VHost(), "www");
    EXPECT_EQ(r.ClientIPv4(), 0x0100007Fu);
    EXPECT_EQ(r.Query(), "x=1");
    EXPECT_EQ(r.HitClass(), 1);
    EXPECT_EQ(r.ViewTime(), 0);
    EXPECT_EQ(r.TimeTakenMs(), 77);
    EXPECT_EQ(r.Spider(), 1);
    EXPECT_EQ(r.Server(), "srv");
    EXPECT_EQ(r.TrackerSpider(), 1);
    EXPECT_EQ(r.Win32Status(), 5);
    EXPECT_EQ(r.Port(), 8080);

    // The view time is written into the finished record; the field checked after it must keep its
    // 77, or the write ran too wide.
    r.SetViewTime(30);
    EXPECT_EQ(r.ViewTime(), 30);
    EXPECT_EQ(r.TimeTakenMs(), 77);
    FreePackedHit(packed);
}

TEST(PackedHit, EmptyTextsAndLongestTextsFit)
{
    LogHit hit;
    hit.Reset();
    PackedHit* empty = MakePackedHit(hit);
    // With no text at all the 99 bytes remain, which include one terminating zero for each of the
    // nine texts.
    EXPECT_EQ(empty->Record().Size(), 99);
    EXPECT_EQ(empty->Record().Server(), "");
    FreePackedHit(empty);

    // The last byte of the array is kept for the terminator, so the longest text is one shorter
    // than the array.
    std::memset(hit.url, 'u', sizeof hit.url - 1);
    hit.url[sizeof hit.url - 1] = 0;
    std::memset(hit.query, 'q', sizeof hit.query - 1);
    hit.query[sizeof hit.query - 1] = 0;
    PackedHit* full = MakePackedHit(hit);
    EXPECT_EQ(full->Record().Url().size(), sizeof hit.url - 1);
    EXPECT_EQ(full->Record().Query().size(), sizeof hit.query - 1);
    FreePackedHit(full);
}

TEST(PackedHit, OwningListFreesItsBlocks)
{
    LogHit hit;
    hit.Reset();
    PackedHitList list;
    // The list takes over each block, so none is freed singly here.
    for (int i = 0; i < 3; ++i)
        list.Append(MakePackedHit(hit));
    EXPECT_EQ(list.head->next->next, list.tail);
    FreeHitList(list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}
