// Line times: their encoding, and the judgement of a log's
// lines by the seconds its family counted.

#include "analysis/LineTimes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LineTimes, EncodingKeepsSecondsCountsAndSpan)
{
    LineTimes times;
    times.seconds = {{1700000000, 1}, {1700000001, 3}, {1700086400, 70000}};
    times.spanLines = 12;
    times.spanFirst = 1600000000;
    times.spanLast = 1600001000;
    LineTimes back;
    ASSERT_TRUE(DecodeLineTimes(EncodeLineTimes(times), back));
    EXPECT_EQ(back.seconds, times.seconds);
    EXPECT_EQ(back.spanLines, 12);
    EXPECT_EQ(back.spanFirst, 1600000000);
    EXPECT_EQ(back.spanLast, 1600001000);
    EXPECT_EQ(back.Lines(), 1 + 3 + 70000 + 12);
    // Lines another log counted are kept apart, and are none of its own;
    // later lines are appended after them as after any.
    times.copied = {{1500000000, 2}, {1500000009, 1}};
    std::string withCopied = EncodeLineTimes(times);
    AddLineTimes(withCopied, {1700090000});
    AddCopiedLineTimes(withCopied, {1500000009, 1500000001});
    ASSERT_TRUE(DecodeLineTimes(withCopied, back));
    EXPECT_EQ(back.copied, (std::vector<SecondCount>{{1500000000, 2}, {1500000001, 1}, {1500000009, 2}}));
    EXPECT_EQ(back.seconds.back(), (SecondCount{1700090000, 1}));
    EXPECT_EQ(back.Lines(), 1 + 3 + 70000 + 12 + 1);
    // A copy of it holds all its lines as copied ones.
    ASSERT_TRUE(DecodeLineTimes(CopiedLineTimes(EncodeLineTimes(times)), back));
    EXPECT_TRUE(back.seconds.empty());
    EXPECT_EQ(back.spanLines, 0);
    EXPECT_EQ(back.copied.size(), times.copied.size() + times.seconds.size());
    // A second is about two bytes where lines come every few seconds.
    std::vector<int64_t> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(1700000000 + i * 7);
    std::string encoded;
    AddLineTimes(encoded, many);
    EXPECT_LE(encoded.size(), 20000u + 8u);
    EXPECT_TRUE(EncodeLineTimes(LineTimes{}).empty());
}

TEST(LineTimes, MalformedBytesDecodeToNothing)
{
    LineTimes times;
    for (const std::string& bad : {std::string("\x80", 1), std::string("\x00\x05", 2),          // no count
                                   std::string("\x00\x05\x00", 3),                               // count 0
                                   std::string("\x00\x05\x01\x00\x01", 5),                       // a second twice
                                   std::string("\x02\x01", 2)}) {                                // span cut short
        EXPECT_FALSE(DecodeLineTimes(bad, times));
        EXPECT_TRUE(times.Empty());
    }
}

TEST(LineTimes, AddingAndMergingCountsPerSecond)
{
    std::string encoded;
    AddLineTimes(encoded, {30, 10, 20, 10});
    AddLineTimes(encoded, {20, 40, 5});
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(encoded, times));
    EXPECT_EQ(times.seconds, (std::vector<SecondCount>{{5, 1}, {10, 2}, {20, 2}, {30, 1}, {40, 1}}));
    // Later lines are appended as they are; so are lines after a span.
    std::string grown = encoded;
    AddLineTimes(grown, {60, 45, 60});
    ASSERT_TRUE(DecodeLineTimes(grown, times));
    EXPECT_EQ(times.seconds,
              (std::vector<SecondCount>{{5, 1}, {10, 2}, {20, 2}, {30, 1}, {40, 1}, {45, 1}, {60, 2}}));
    LineTimes span;
    span.spanLines = 3;
    span.spanFirst = 1;
    span.spanLast = 9;
    std::string older = EncodeLineTimes(span);
    AddLineTimes(older, {12, 11});
    ASSERT_TRUE(DecodeLineTimes(older, times));
    EXPECT_EQ(times.spanLines, 3);
    EXPECT_EQ(times.seconds, (std::vector<SecondCount>{{11, 1}, {12, 1}}));

    std::string other;
    AddLineTimes(other, {10, 10, 10, 50});
    std::string larger = encoded, sum = encoded;
    MergeLineTimes(larger, other, true);
    MergeLineTimes(sum, other, false);
    ASSERT_TRUE(DecodeLineTimes(larger, times));
    EXPECT_EQ(times.seconds, (std::vector<SecondCount>{{5, 1}, {10, 3}, {20, 2}, {30, 1}, {40, 1}, {50, 1}}));
    ASSERT_TRUE(DecodeLineTimes(sum, times));
    EXPECT_EQ(times.seconds, (std::vector<SecondCount>{{5, 1}, {10, 5}, {20, 2}, {30, 1}, {40, 1}, {50, 1}}));
}

TEST(LineTimes, AJudgedLogTakesWhatItsFamilyCountedAtEachSecond)
{
    // access.log as it was before it was masked, a gone rotation of it, a
    // copy of some of the gone one's lines still there, a rotation still
    // there with a line of its own at a second of the gone one's (a late
    // line), and an entry of a cache that knew only how many lines, and when.
    LineTimes before, gone, copy, rotated, older;
    before.seconds = {{100, 2}, {101, 1}};
    // It also held, as a copy, a line the copy still there holds.
    before.copied = {{60, 1}};
    gone.seconds = {{50, 1}, {60, 1}, {100, 1}};
    copy.copied = {{60, 1}};
    rotated.seconds = {{50, 1}, {100, 1}};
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
        EXPECT_EQ(allowance.Take(line.second), line.took) << line.second;
    FamilyAllowance::Taken taken = allowance.TakeTaken();
    EXPECT_EQ(taken.seconds["before"], (std::vector<int64_t>{100, 100, 101}));
    EXPECT_EQ(taken.seconds["gone"], (std::vector<int64_t>{100, 50}));
    EXPECT_EQ(taken.spanLines["older"], 2);
    EXPECT_TRUE(allowance.TakeTaken().seconds.empty());
}

// A log read on whose lines another entry of its family holds as copies
// (an older copy of it put back, the log itself cut short): what that entry
// counted at a second is the log's line first, also when a log still there
// holds a copy of it, and no other log's.
TEST(LineTimes, AKinGivesItsLinesToItsLogAlone)
{
    LineTimes gone, copy, live;
    gone.seconds = {{10, 1}};
    copy.copied = {{10, 1}};
    live.seconds = {{20, 1}};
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
        EXPECT_EQ(allowance.Take(line.second, line.kin), line.took) << line.second;
    FamilyAllowance::Taken taken = allowance.TakeTaken();
    EXPECT_EQ(taken.seconds["live"], (std::vector<int64_t>{20}));
    EXPECT_EQ(taken.seconds["gone"], (std::vector<int64_t>{10}));
}

TEST(LineTimes, EntriesGiveUpWhatWasTakenInTurn)
{
    std::string first, second;
    AddLineTimes(first, {10, 10, 20});
    AddLineTimes(second, {10, 30});
    const std::vector<SecondCount> left =
        GiveUpLineTimes({&first, &second}, {{10, 3}, {20, 1}, {25, 1}, {30, 1}});
    EXPECT_EQ(left, (std::vector<SecondCount>{{25, 1}}));
    // Nothing stays theirs; what they gave up they know as copied lines.
    LineTimes times;
    ASSERT_TRUE(DecodeLineTimes(first, times));
    EXPECT_EQ(times.Lines(), 0);
    EXPECT_EQ(times.copied, (std::vector<SecondCount>{{10, 2}, {20, 1}}));
    ASSERT_TRUE(DecodeLineTimes(second, times));
    EXPECT_EQ(times.Lines(), 0);
    EXPECT_EQ(times.copied, (std::vector<SecondCount>{{10, 1}, {30, 1}}));
}

} // namespace
