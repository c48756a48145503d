// Line times: their encoding, and the judgement of a log's lines by the
// keys (second and content) its family counted.

#include "analysis/LineTimes.h"

#include "processors/LogHit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A line of no known content at a second (counted before the hashes were
// kept), and a line of a given content.
LineKey K(int64_t second)
{
    return MakeLineKey(second);
}
LineKey KH(int64_t second, uint32_t hash)
{
    return MakeLineKey(second, hash);
}

TEST(LineTimes, EncodingKeepsKeysCountsAndSpan)
{
    LineTimes times;
    times.lines = {{KH(1700000000, 7), 1}, {KH(1700000001, 0), 2}, {KH(1700000001, 0xFFFFFF), 1},
                   {K(1700000001), 3}, {K(1700086400), 70000}};
    times.spanLines = 12;
    times.spanFirst = 1600000000;
    times.spanLast = 1600001000;
    LineTimes back;
    ASSERT_TRUE(DecodeLineTimes(EncodeLineTimes(times), back));
    EXPECT_EQ(back.lines, times.lines);
    EXPECT_EQ(back.spanLines, 12);
    EXPECT_EQ(back.spanFirst, 1600000000);
    EXPECT_EQ(back.spanLast, 1600001000);
    EXPECT_EQ(back.Lines(), 1 + 2 + 1 + 3 + 70000 + 12);
    // Lines another log counted are kept apart, and are none of its own;
    // later lines are appended after them as after any.
    times.copied = {{KH(1500000000, 5), 2}, {KH(1500000009, 5), 1}};
    std::string withCopied = EncodeLineTimes(times);
    AddLineTimes(withCopied, {KH(1700090000, 1)});
    AddCopiedLineTimes(withCopied, {KH(1500000009, 5), KH(1500000001, 9)});
    ASSERT_TRUE(DecodeLineTimes(withCopied, back));
    EXPECT_EQ(back.copied,
              (std::vector<KeyCount>{{KH(1500000000, 5), 2}, {KH(1500000001, 9), 1}, {KH(1500000009, 5), 2}}));
    EXPECT_EQ(back.lines.back(), (KeyCount{KH(1700090000, 1), 1}));
    EXPECT_EQ(back.Lines(), 1 + 2 + 1 + 3 + 70000 + 12 + 1);
    EXPECT_TRUE(HoldsCopiedLines(withCopied));
    LineTimes own;
    own.lines = back.lines;
    EXPECT_FALSE(HoldsCopiedLines(EncodeLineTimes(own)));
    // A copy of it holds all its lines as copied ones.
    ASSERT_TRUE(DecodeLineTimes(CopiedLineTimes(EncodeLineTimes(times)), back));
    EXPECT_TRUE(back.lines.empty());
    EXPECT_EQ(back.spanLines, 0);
    EXPECT_EQ(back.copied.size(), times.copied.size() + times.lines.size());
    EXPECT_TRUE(EncodeLineTimes(LineTimes{}).empty());
}

TEST(LineTimes, ALineCostsAFewBytes)
{
    // One line a second, and a busy site of 50 lines a second: a line's key
    // takes its hash's three bytes and a share of its second's.
    for (const int perSecond : {1, 50}) {
        std::vector<LineKey> keys;
        for (int i = 0; i < 100000; ++i)
            keys.push_back(KH(1700000000 + i / perSecond, static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF));
        std::string encoded;
        // As a long log's lines come: a run every so many lines.
        for (std::size_t at = 0; at < keys.size(); at += 25000)
            AddLineTimes(encoded, std::vector<LineKey>(keys.begin() + static_cast<std::ptrdiff_t>(at),
                                                       keys.begin() + static_cast<std::ptrdiff_t>(at + 25000)));
        EXPECT_LE(encoded.size(), keys.size() * (perSecond == 1 ? 5 : 4) + 64) << perSecond;
        LineTimes times;
        ASSERT_TRUE(DecodeLineTimes(encoded, times));
        EXPECT_EQ(times.Lines(), 100000);
    }
}

TEST(LineTimes, TheFormWithoutHashesReadsAsLinesOfNoKnownContent)
{
    // Copied mark, 1 copied second (1500000000, 2 lines), no span, then
    // seconds 1700000000 (1 line) and 1700000003 (4 lines).
    std::string old;
    const auto varint = [&old](uint64_t v) {
        while (v >= 0x80) {
            old.push_back(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        old.push_back(static_cast<char>(v));
    };
    varint(uint64_t{1} << 62);
    varint(1);
    varint(1500000000);
    varint(2);
    varint(0);
    varint(1700000000);
    varint(1);
    varint(3);
    varint(4);
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(old, times));
    EXPECT_EQ(times.copied, (std::vector<KeyCount>{{K(1500000000), 2}}));
    EXPECT_EQ(times.lines, (std::vector<KeyCount>{{K(1700000000), 1}, {K(1700000003), 4}}));
    EXPECT_TRUE(HoldsCopiedLines(old));
    // Lines added to it are added to what it holds.
    AddLineTimes(old, {KH(1700000003, 1)});
    ASSERT_TRUE(DecodeLineTimes(old, times));
    EXPECT_EQ(times.lines,
              (std::vector<KeyCount>{{K(1700000000), 1}, {KH(1700000003, 1), 1}, {K(1700000003), 4}}));
}

TEST(LineTimes, MalformedBytesDecodeToNothing)
{
    LineTimes times;
    const std::string keyed("\x81\x80\x80\x80\x80\x80\x80\x80\x20", 9);  // the mark of the keyed form
    for (const std::string& bad : {std::string("\x80", 1), std::string("\x00\x05", 2),          // no count
                                   std::string("\x00\x05\x00", 3),                               // count 0
                                   std::string("\x00\x05\x01\x00\x01", 5),                       // a second twice
                                   std::string("\x02\x01", 2),                                   // span cut short
                                   keyed + std::string("\x07", 1),                               // no such section
                                   keyed + std::string("\x02\x01\x0B\x02\x01\x02", 6),           // a hash cut short
                                   keyed + std::string("\x02\x01\x0A\x01\x02", 5),               // a lone line's too
                                   keyed + std::string("\x02\x01\x0B\x00", 4),                   // no line
                                   keyed + std::string("\x02\x01\x0B\x04\x09\x00\x00\x01\x00\x00", 10)}) {  // hashes descending
        EXPECT_FALSE(DecodeLineTimes(bad, times));
        EXPECT_TRUE(times.Empty());
        EXPECT_FALSE(ValidLineTimes(bad));
    }
}

TEST(LineTimes, RunsThatGiveEverySecondsCountsAreReadAsTheyWere)
{
    // Their mark, then a run: at second 5 two hashed lines and one of no
    // known content; at second 7 one hashed line, its counts given too.
    const std::string counted("\x80\x80\x80\x80\x80\x80\x80\x80\x20"
                              "\x02\x02\x05\x05\x01\x01\x00\x00\x02\x00\x00\x02\x02\x03\x00\x00",
                              25);
    const std::vector<KeyCount> lines = {{KH(5, 1), 1}, {KH(5, 2), 1}, {MakeLineKey(5), 1}, {KH(7, 3), 1}};
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(counted, times));
    EXPECT_EQ(times.lines, lines);
    // Lines added to it go on in the newer form.
    std::string grown = counted;
    AddLineTimes(grown, {KH(8, 3)});
    ASSERT_TRUE(DecodeLineTimes(grown, times));
    std::vector<KeyCount> more = lines;
    more.emplace_back(KH(8, 3), 1);
    EXPECT_EQ(times.lines, more);
    EXPECT_LT(grown.size(), counted.size() + 6);
}

TEST(LineTimes, AddingAndMergingCountsPerKey)
{
    std::string encoded;
    AddLineTimes(encoded, {K(30), K(10), K(20), K(10)});
    AddLineTimes(encoded, {K(20), K(40), K(5)});
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(encoded, times));
    EXPECT_EQ(times.lines, (std::vector<KeyCount>{{K(5), 1}, {K(10), 2}, {K(20), 2}, {K(30), 1}, {K(40), 1}}));
    // Many runs together hold what each holds.
    std::string many;
    for (int i = 0; i < 20; ++i)
        AddLineTimes(many, {KH(100 - i, 3), KH(100, 3)});
    ASSERT_TRUE(DecodeLineTimes(many, times));
    EXPECT_TRUE(ValidLineTimes(many));
    EXPECT_EQ(times.Lines(), 40);
    EXPECT_EQ(times.lines.back(), (KeyCount{KH(100, 3), 21}));
    LineTimes span;
    span.spanLines = 3;
    span.spanFirst = 1;
    span.spanLast = 9;
    std::string older = EncodeLineTimes(span);
    AddLineTimes(older, {K(12), K(11)});
    ASSERT_TRUE(DecodeLineTimes(older, times));
    EXPECT_EQ(times.spanLines, 3);
    EXPECT_EQ(times.lines, (std::vector<KeyCount>{{K(11), 1}, {K(12), 1}}));

    std::string other;
    AddLineTimes(other, {K(10), K(10), K(10), K(50)});
    std::string larger = encoded, sum = encoded;
    MergeLineTimes(larger, other, true);
    MergeLineTimes(sum, other, false);
    ASSERT_TRUE(DecodeLineTimes(larger, times));
    EXPECT_EQ(times.lines,
              (std::vector<KeyCount>{{K(5), 1}, {K(10), 3}, {K(20), 2}, {K(30), 1}, {K(40), 1}, {K(50), 1}}));
    ASSERT_TRUE(DecodeLineTimes(sum, times));
    EXPECT_EQ(times.lines,
              (std::vector<KeyCount>{{K(5), 1}, {K(10), 5}, {K(20), 2}, {K(30), 1}, {K(40), 1}, {K(50), 1}}));
}

// Every line keeps its client, run by run: a key's lines by their clients
// (0: one that cannot be told), none for lines added without. An encoding keeps them, a merge
// of the same lines known twice keeps them once (of other lines, all), a
// line given up takes one along, a copy holds none. The form written before
// kept the clients of the last counted second's lines alone: they are read
// as those lines' clients.
TEST(LineTimes, EveryLineKeepsItsClient)
{
    const AddressTag a = ClientAddressTag("10.0.0.1"), b = ClientAddressTag("10.0.0.2"),
                     c = ClientAddressTag("10.0.0.3");
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, ClientAddressTag("10.0.0.1"));
    using Run = std::pair<std::vector<LineKey>, std::vector<AddressTag>>;
    const struct {
        const char* name;
        std::vector<Run> runs;
        std::vector<std::pair<int64_t, std::vector<AddressedLine>>> older;  // the form before
        std::vector<AddressedLine> clients;
        int64_t last;
        std::vector<AddressedLine> atLast;
    } cases[] = {
        {"none known", {{{KH(10, 1), KH(20, 7)}, {}}}, {}, {}, 20, {}},
        {"one run, out of order",
         {{{KH(20, 7), KH(10, 1), KH(20, 7)}, {b, a, a}}},
         {},
         {{KH(10, 1), a}, {KH(20, 7), a}, {KH(20, 7), b}},
         20,
         {{KH(20, 7), a}, {KH(20, 7), b}}},
        {"two runs and one without, a client that cannot be told",
         {{{KH(10, 1)}, {c}}, {{KH(20, 7), KH(20, 7)}, {0, b}}, {{KH(5, 2)}, {}}},
         {},
         {{KH(10, 1), c}, {KH(20, 7), 0}, {KH(20, 7), b}},
         20,
         {{KH(20, 7), 0}, {KH(20, 7), b}}},
        {"the form before: the last second's lines",
         {{{KH(10, 1), KH(20, 7), KH(20, 9)}, {}}},
         {{20, {{KH(20, 7), a}}}, {20, {{KH(20, 9), b}}}},
         {{KH(20, 7), a}, {KH(20, 9), b}},
         20,
         {{KH(20, 7), a}, {KH(20, 9), b}}},
        {"the form before: a line no run holds is none",
         {{{KH(10, 1), KH(20, 7)}, {}}},
         {{21, {{KH(21, 8), b}}}},
         {},
         20,
         {}},
    };
    for (auto t : cases) {
        SCOPED_TRACE(t.name);
        std::sort(t.clients.begin(), t.clients.end());
        std::sort(t.atLast.begin(), t.atLast.end());
        std::string encoded;
        for (const auto& [keys, clients] : t.runs)
            AddLineTimes(encoded, keys, 100, clients.empty() ? nullptr : &clients);
        for (const auto& [second, lines] : t.older)
            AddAddressedLines(encoded, second, lines);
        ASSERT_TRUE(ValidLineTimes(encoded));
        LineTimes times;
        ASSERT_TRUE(DecodeLineTimes(encoded, times));
        EXPECT_EQ(times.clients, t.clients);
        int64_t second = -1;
        EXPECT_EQ(AddressedLinesOf(encoded, second), t.atLast);
        EXPECT_EQ(second, t.last);
        // Encoded again, lines added without clients have one that cannot
        // be told when others have theirs.
        const std::string again = EncodeLineTimes(times);
        ASSERT_TRUE(DecodeLineTimes(again, times));
        std::vector<AddressedLine> untold = t.clients;
        if (!t.clients.empty())
            for (const KeyCount& line : times.lines) {
                const auto known = std::count_if(t.clients.begin(), t.clients.end(),
                                                 [&](const AddressedLine& l) { return l.first == line.first; });
                untold.insert(untold.end(), line.second - static_cast<uint32_t>(known), AddressedLine{line.first, 0});
            }
        std::sort(untold.begin(), untold.end());
        EXPECT_EQ(times.clients, untold);
        std::string merged = encoded;
        MergeLineTimes(merged, encoded, true);
        ASSERT_TRUE(DecodeLineTimes(merged, times));
        EXPECT_EQ(times.clients, untold);
        merged = encoded;
        MergeLineTimes(merged, encoded, false);
        ASSERT_TRUE(DecodeLineTimes(merged, times));
        std::vector<AddressedLine> twice;
        for (const AddressedLine& line : untold)
            twice.insert(twice.end(), 2, line);
        EXPECT_EQ(times.clients, twice);
        ASSERT_TRUE(DecodeLineTimes(CopiedLineTimes(encoded), times));
        EXPECT_TRUE(times.clients.empty());
    }
    // A line given up takes a client of its key along.
    std::string encoded;
    const std::vector<AddressTag> clients{a, b, c};
    AddLineTimes(encoded, {KH(20, 7), KH(20, 7), KH(21, 3)}, 100, &clients);
    EXPECT_TRUE(GiveUpLineTimes({&encoded}, {{KH(20, 7), 1}}).empty());
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(encoded, times));
    ASSERT_EQ(times.clients.size(), 2u);
    EXPECT_EQ(times.clients.back(), (AddressedLine{KH(21, 3), c}));
    // Clients of as many lines as the run before holds, or none.
    for (const char* cut : {"count", "after no run"}) {
        SCOPED_TRACE(cut);
        std::string bad;
        const std::vector<AddressTag> one{a};
        AddLineTimes(bad, {KH(20, 7)}, 100, &one);
        ASSERT_EQ(bad.back(), static_cast<char>(a));
        if (std::string(cut) == "count")
            bad[bad.size() - 2] = 2;
        else
            bad.insert(bad.size() - 3, std::string{'\x03', '\x01', '\x01', '\x01'});
        EXPECT_FALSE(ValidLineTimes(bad));
    }
}

TEST(LineTimes, ALinesHashIsItsContentLessTheClient)
{
    auto hit = std::make_unique<LogHit>();
    hit->Reset();
    hit->time = 1700000000;
    std::strcpy(hit->host, "192.0.2.17");
    hit->clientIPv4 = 0x110200c0;
    std::strcpy(hit->method, "GET");
    std::strcpy(hit->url, "/page/1.html");
    std::strcpy(hit->agent, "Mozilla/5.0");
    hit->status = 200;
    hit->bytes = 512;
    const uint32_t hash = LineContentHash(*hit);
    EXPECT_LT(hash, kNoHash);
    // Caches keep these hashes: the function never changes.
    EXPECT_EQ(hash, 7479624u);
    // The address masked or hashed: the same line.
    std::strcpy(hit->host, "192.0.2.0");
    hit->clientIPv4 = 0x000200c0;
    EXPECT_EQ(LineContentHash(*hit), hash);
    std::strcpy(hit->host, "a94a8fe5cc");
    hit->clientIPv4 = 0;
    EXPECT_EQ(LineContentHash(*hit), hash);
    // Any other field: another line; a byte moved between fields too.
    std::strcpy(hit->url, "/page/2.html");
    EXPECT_NE(LineContentHash(*hit), hash);
    std::strcpy(hit->url, "/page/1.htm");
    std::strcpy(hit->query, "l");
    EXPECT_NE(LineContentHash(*hit), hash);
    hit->query[0] = 0;
    std::strcpy(hit->url, "/page/1.html");
    hit->bytes = 513;
    EXPECT_NE(LineContentHash(*hit), hash);
}

TEST(LineTimes, WhatAFieldHoldsAfterItsEndIsNoPartOfItsLine)
{
    // A field is read a word at a time where it lies: the bytes after its
    // end, left by a longer line read before into the same hit, are not
    // hashed, whatever the field's length.
    auto clean = std::make_unique<LogHit>();
    auto used = std::make_unique<LogHit>();
    std::set<uint32_t> hashes;
    for (std::size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        std::memset(clean.get(), 0, sizeof(LogHit));
        std::memset(used.get(), 'x', sizeof(LogHit));
        for (LogHit* hit : {clean.get(), used.get()}) {
            hit->time = 1700000000;
            hit->status = 200;
            hit->win32Status = hit->port = 0;
            hit->bytes = hit->timeTakenMs = 0;
            for (char* field : {hit->method, hit->url, hit->query, hit->user, hit->referrer, hit->agent,
                                hit->vhost, hit->server})
                field[0] = 0;
            for (std::size_t i = 0; i < length; ++i)
                hit->agent[i] = static_cast<char>('a' + i % 26);
            hit->agent[length] = 0;
        }
        EXPECT_EQ(LineContentHash(*used), LineContentHash(*clean));
        hashes.insert(LineContentHash(*clean));
    }
    // Each length another line.
    EXPECT_EQ(hashes.size(), 41u);
}

TEST(LineTimes, LinesOfNoKnownContentAreTakenByTheirSecond)
{
    // Entries of a cache that kept only seconds: access.log as it was
    // before it was masked, a gone rotation of it, a copy of some of the
    // gone one's lines still there, a rotation still there with a line of
    // its own at a second of the gone one's (a late line), and an entry of a
    // cache that knew only how many lines, and when.
    LineTimes before, gone, copy, rotated, older;
    before.lines = {{K(100), 2}, {K(101), 1}};
    // It also held, as a copy, a line the copy still there holds.
    before.copied = {{K(60), 1}};
    gone.lines = {{K(50), 1}, {K(60), 1}, {K(100), 1}};
    copy.copied = {{K(60), 1}};
    rotated.lines = {{K(50), 1}, {K(100), 1}};
    older.spanLines = 2;
    older.spanFirst = 10;
    older.spanLast = 20;
    FamilyAllowance allowance;
    allowance.Add("before", before, true);
    allowance.Add("gone", gone, false);
    allowance.Add("older", older, false);
    allowance.AddHeld(copy);
    allowance.AddHeld(rotated);
    allowance.Seal();
    using Took = FamilyAllowance::Took;
    const struct {
        int64_t second;
        Took took;
    } lines[] = {
        {100, Took::Counted}, {100, Took::Counted},  // the masked log's own lines
        {100, Took::Counted},                        // the gone log's line there
        {100, Took::New},                            // a fourth line is new
        {101, Took::Counted}, {102, Took::New},      // nothing was counted at 102
        // A gone log's line, put back: the rotation's own line at that
        // second is another line, which it counted itself.
        {50, Took::Counted}, {50, Took::New},
        // The line it held at 60 as a copy, edited: the copy still there
        // keeps it. Another line there (a clock set back) is new.
        {60, Took::Copied}, {60, Took::New},
        {15, Took::Counted}, {19, Took::Counted},    // the span holds two lines
        {18, Took::New}, {70, Took::New},
    };
    for (const auto& line : lines)
        EXPECT_EQ(allowance.Take(K(line.second)), line.took) << line.second;
    FamilyAllowance::Taken taken = allowance.TakeTaken();
    EXPECT_EQ(taken.keys["before"], (std::vector<LineKey>{K(100), K(100), K(101)}));
    EXPECT_EQ(taken.keys["gone"], (std::vector<LineKey>{K(100), K(50)}));
    EXPECT_EQ(taken.spanLines["older"], 2);
    EXPECT_TRUE(allowance.TakeTaken().keys.empty());
}

// A log read on whose lines another entry of its family holds as copies
// (an older copy of it put back, the log itself cut short): what that entry
// counted at a second is the log's line first, also when a log still there
// holds a copy of it, and no other log's.
TEST(LineTimes, AKinGivesItsLinesToItsLogAlone)
{
    LineTimes gone, copy, live;
    gone.lines = {{K(10), 1}};
    copy.copied = {{K(10), 1}};
    live.lines = {{K(20), 1}};
    FamilyAllowance allowance;
    allowance.Add("gone", gone, false);
    allowance.AddHeld(copy);
    allowance.Seal();
    const uint32_t liveKin = allowance.AddKin("live", live);
    const uint32_t goneKin = allowance.AddKin("gone", gone);
    using Took = FamilyAllowance::Took;
    const std::vector<uint32_t> none, kin = {liveKin, goneKin};
    const struct {
        int64_t second;
        const std::vector<uint32_t>& kin;
        Took took;
    } lines[] = {
        {20, none, Took::New},     // another log's line at that second
        {20, kin, Took::Counted},  // the kin's line
        {20, kin, Took::New},      // a second line there is new
        {10, none, Took::New},     // the copy still there holds the gone line
        {10, kin, Took::Counted},  // the log holds it too: the same line
    };
    for (const auto& line : lines)
        EXPECT_EQ(allowance.Take(K(line.second), line.kin), line.took) << line.second;
    FamilyAllowance::Taken taken = allowance.TakeTaken();
    EXPECT_EQ(taken.keys["live"], (std::vector<LineKey>{K(20)}));
    EXPECT_EQ(taken.keys["gone"], (std::vector<LineKey>{K(10)}));
}

TEST(LineTimes, EntriesGiveUpWhatWasTakenInTurn)
{
    std::string first, second;
    AddLineTimes(first, {KH(10, 1), KH(10, 1), KH(20, 2)});
    AddLineTimes(second, {KH(10, 1), KH(30, 3)});
    const std::vector<KeyCount> left =
        GiveUpLineTimes({&first, &second}, {{KH(10, 1), 3}, {KH(20, 2), 1}, {KH(25, 2), 1}, {KH(30, 3), 1}});
    EXPECT_EQ(left, (std::vector<KeyCount>{{KH(25, 2), 1}}));
    // Nothing stays theirs; what they gave up they know as copied lines.
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(first, times));
    EXPECT_EQ(times.Lines(), 0);
    EXPECT_EQ(times.copied, (std::vector<KeyCount>{{KH(10, 1), 2}, {KH(20, 2), 1}}));
    ASSERT_TRUE(DecodeLineTimes(second, times));
    EXPECT_EQ(times.Lines(), 0);
    EXPECT_EQ(times.copied, (std::vector<KeyCount>{{KH(10, 1), 1}, {KH(30, 3), 1}}));
}

// A busy site's rotation: the old log counted three lines at its last
// second, the new one holds lines of that second too. A log of the family's
// lines (masked, copied) holds them; a rotation's new log holds its own,
// also one equal to a counted one (a monitor's check).
TEST(LineTimes, ALineIsKnownByItsSecondAndContent)
{
    LineTimes old;
    old.lines = {{KH(100, 1), 1}, {KH(100, 2), 1}, {KH(100, 3), 1}, {KH(99, 4), 1}};
    using Took = FamilyAllowance::Took;
    const struct {
        bool holdsFamilyLines;
        std::vector<LineKey> keys;
        std::vector<Took> took;
    } cases[] = {
        // A masked copy: its lines are the counted ones, a line beyond is new.
        {true, {KH(99, 4), KH(100, 1), KH(100, 2), KH(100, 3), KH(100, 5), KH(101, 6)},
         {Took::Counted, Took::Counted, Took::Counted, Took::Counted, Took::New, Took::New}},
        // Two equal lines in one file: twice, the second new.
        {true, {KH(100, 1), KH(100, 1)}, {Took::Counted, Took::New}},
        // A rotation's new log: every line new, its check line at that second too.
        {false, {KH(100, 7), KH(100, 8), KH(100, 2), KH(99, 9)}, {Took::New, Took::New, Took::New, Took::New}},
    };
    for (const auto& c : cases) {
        FamilyAllowance allowance;
        allowance.Add("old", old, true);
        allowance.Seal();
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(allowance.Take(c.keys[i], {}, {}, c.holdsFamilyLines), c.took[i]) << i;
    }
}

// A log edited where it lies beyond its addresses (a URL scrubbed): content
// cannot tell, so a line of other content takes a line of its second that
// the log no longer holds; a line of that content found later takes it
// back, the edited one taking another. Lines beyond those it held are new.
TEST(LineTimes, AnEditedLineIsTheLineItsLogNoLongerHolds)
{
    LineTimes before;
    before.lines = {{KH(100, 1), 1}, {KH(100, 2), 1}, {KH(100, 3), 1}};
    using Took = FamilyAllowance::Took;
    const struct {
        const char* what;
        std::vector<LineKey> keys;
        std::vector<Took> took;
    } cases[] = {
        {"edited first", {KH(100, 9), KH(100, 1), KH(100, 2)}, {Took::Counted, Took::Counted, Took::Counted}},
        {"edited last", {KH(100, 1), KH(100, 2), KH(100, 9)}, {Took::Counted, Took::Counted, Took::Counted}},
        {"a new line too", {KH(100, 9), KH(100, 8), KH(100, 1), KH(100, 2), KH(100, 3)},
         {Took::Counted, Took::Counted, Took::Counted, Took::New, Took::New}},
        {"another second", {KH(101, 9)}, {Took::New}},
    };
    for (const auto& c : cases) {
        FamilyAllowance allowance;
        allowance.Add("before", before, true);
        allowance.Seal();
        uint32_t own = 0;
        ASSERT_TRUE(allowance.SourceNumber("before", own));
        int counted = 0;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const Took took = allowance.Take(c.keys[i], {}, {own});
            EXPECT_EQ(took, c.took[i]) << c.what << " " << i;
            counted += took == Took::Counted;
        }
        // What was taken is what the log held, each line once.
        std::vector<LineKey> taken = allowance.TakeTaken().keys["before"];
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken.size(), static_cast<std::size_t>(counted)) << c.what;
        EXPECT_TRUE(std::adjacent_find(taken.begin(), taken.end()) == taken.end()) << c.what;
    }
}

// A family's older entries are read only when a line near their days is
// judged; what they counted is then theirs to give as if read at once.
TEST(LineTimes, OlderEntriesAreReadWhenALineOfTheirDaysIsJudged)
{
    const int64_t day = 86400;
    LineTimes old;
    old.lines = {{KH(100 * day + 5, 1), 1}, {KH(101 * day + 9, 2), 1}};
    FamilyAllowance allowance;
    allowance.AddLater("old", EncodeLineTimes(old), 100 * day + 5, 101 * day + 9);
    allowance.Seal();
    using Took = FamilyAllowance::Took;
    EXPECT_EQ(allowance.Take(KH(300 * day, 1)), Took::New);
    EXPECT_TRUE(allowance.Holds(KH(101 * day + 9, 2)));
    EXPECT_EQ(allowance.Take(KH(100 * day + 5, 1)), Took::Counted);
    EXPECT_EQ(allowance.Take(KH(101 * day + 9, 2)), Took::Counted);
    EXPECT_EQ(allowance.Take(KH(101 * day + 9, 2)), Took::New);
    EXPECT_EQ(allowance.TakeTaken().keys["old"], (std::vector<LineKey>{KH(100 * day + 5, 1), KH(101 * day + 9, 2)}));
}

// A log of the family's lines holds what a log still there counted as a
// copy of it (an older copy put back whole): each such line counts once. The
// log still there is no copy of itself, and another log (a rotation's new
// one) holds its own lines.
TEST(LineTimes, ALineALogStillThereCountedIsACopyOfIt)
{
    LineTimes live;
    live.lines = {{KH(100, 1), 1}, {KH(101, 2), 1}};
    FamilyAllowance allowance;
    allowance.AddContinuing("live", EncodeLineTimes(live), 100, 101);
    allowance.Seal();
    uint32_t self = 0;
    ASSERT_TRUE(allowance.SourceNumber("live", self, true));
    using Took = FamilyAllowance::Took;
    EXPECT_TRUE(allowance.Holds(KH(100, 1)));
    EXPECT_FALSE(allowance.Holds(KH(100, 1), self));
    EXPECT_EQ(allowance.Take(KH(100, 1), {}, {}, true, self), Took::New);
    EXPECT_EQ(allowance.Take(KH(101, 2), {}, {}, false), Took::New);
    EXPECT_EQ(allowance.Take(KH(100, 1), {}, {}, true), Took::Copied);
    EXPECT_EQ(allowance.Take(KH(100, 1), {}, {}, true), Took::New);
    // Nothing is given up: the log still there keeps its lines.
    EXPECT_TRUE(allowance.TakeTaken().keys.empty());
}

// A log edited where it lies twice: its older self gave up lines to it and
// holds them as copies, and it counted them itself. Both retired by this
// run, the lines are its own once, no copies to take again.
TEST(LineTimes, ALineTwoRetiredEntriesKnowAsOwnAndCopiedIsOneLine)
{
    LineTimes older, before;
    older.copied = {{KH(100, 1), 1}, {KH(100, 2), 1}};
    before.lines = {{KH(100, 1), 1}, {KH(100, 2), 1}};
    FamilyAllowance allowance;
    allowance.Add("older", older, true);
    allowance.Add("before", before, true);
    allowance.Seal();
    using Took = FamilyAllowance::Took;
    for (const auto& [key, took] : std::vector<std::pair<LineKey, Took>>{
             {KH(100, 1), Took::Counted}, {KH(100, 2), Took::Counted}, {KH(100, 1), Took::New}, {KH(100, 2), Took::New}})
        EXPECT_EQ(allowance.Take(key), took) << HashOfKey(key);
}

} // namespace
