#pragma once

// How many lines a log counted at each second of its hits' times, and the
// judgement of a log by them.
//
// A log whose content no longer shows which of its lines were counted (its
// clients masked, lines cut at its head, other line ends, an older copy put
// back) is read whole, and a line is known by its time within its log's
// family: at each second, the lines beyond those the family already counted
// there are new, the others were counted. Counts per second tell that however
// the bytes of a line changed, and need no reading of logs that are gone.

#include "analysis/LogFamily.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One second and the lines counted at it.
using SecondCount = std::pair<int64_t, uint32_t>;

// The encoded form, as an entry keeps it: a varint count of lines whose
// seconds are not known, and when it is not 0 the varint first and last
// second they lie between (0 and 0: anywhere), then for every second in
// ascending order the varint distance from the second before (the first from
// 0) and the varint count. Entries written before the seconds were kept know
// only how many lines they counted between their first and last hit: that
// span stands for them. A log that holds lines another log counted (a copy of
// it, a beginning of it put back) keeps their seconds apart, as `copied`,
// before all that: a varint mark above any count, the varint number of
// seconds, then seconds and counts as above.
struct LineTimes {
    std::vector<SecondCount> seconds;  // ascending, counts above 0
    int64_t spanLines = 0;             // lines somewhere between spanFirst and spanLast
    int64_t spanFirst = 0;             // 0 and 0: at any time
    int64_t spanLast = 0;
    // Lines the log holds that another log counted: not its own, but its
    // lines, edited, are no new ones.
    std::vector<SecondCount> copied;

    bool Empty() const { return seconds.empty() && spanLines == 0 && copied.empty(); }
    int64_t Lines() const;
};

std::string EncodeLineTimes(const LineTimes& times);
// False for bytes that are no encoding (the times are then empty).
bool DecodeLineTimes(std::string_view bytes, LineTimes& times);

// Adds the seconds of lines (in any order) to an encoded form.
void AddLineTimes(std::string& encoded, std::vector<int64_t> seconds);
// Adds the seconds of lines another log counted to an encoded form.
void AddCopiedLineTimes(std::string& encoded, std::vector<int64_t> seconds);
// The times of a log as a copy of it holds them: all its lines, none its own.
std::string CopiedLineTimes(const std::string& encoded);
// Whether an encoded form holds lines another log counted.
bool HoldsCopiedLines(std::string_view encoded);
// Adds counts to an encoded form: per second the larger of the two when
// `larger` (the same lines known twice), else their sum.
void MergeLineTimes(std::string& encoded, const std::string& other, bool larger);

// What a family counted at each second, by the retired entries that counted
// it, and what its logs continuing hold there: what a judged log may hold
// without adding. A line of a judged log at a second is the same line as one
// that a log of the family held there when it was counted last and holds no
// more (masked, cut, rotated and then edited: an edited line); else it was
// counted when the family counted more lines at that second than its logs
// continuing still hold (the rest are other lines: a clock set back, a late
// line). A log continuing counted its own lines itself, so they stand on
// both sides and drop out: what it holds of the retired entries' count is
// what it holds as copies. Each line judged takes one, or is new.
class FamilyAllowance {
public:
    // `times` of a retired entry (its name) of the family; `lastHeld`: what a
    // log held when it was counted last, retired by this run.
    void Add(const std::string& entry, const LineTimes& times, bool lastHeld);
    // `times` of an entry whose log continues: the lines it holds as a copy
    // of what another entry counted, still there unchanged.
    void AddHeld(const LineTimes& times);
    // Sorts what was added; call once before Take.
    void Seal();
    // `times` of an entry of the family that holds as copies lines a log
    // read on counted (a retired entry, or one whose log continues): the
    // two hold one log's lines, an older copy of it put back or the log
    // itself cut short and whole again. What it counted at a second is that
    // log's first, and for no other log. Returns the number Take knows it by.
    uint32_t AddKin(const std::string& entry, const LineTimes& times);
    bool Empty() const { return m_rows.empty() && m_spans.empty() && m_copied.empty(); }
    // Whether a line at this second was counted already; if so it is taken.
    // `Copied`: a line another log counted and still holds, which a log
    // retired by this run held too (it holds it edited): no entry gives it up.
    // `kin`: the judged log's kin (AddKin).
    enum class Took { New, Counted, Copied };
    Took Take(int64_t second, const std::vector<uint32_t>& kin = {});
    // What was taken since the last call, per entry it came from: the
    // seconds taken of entries that know them and the lines of spans. The
    // entries give them up to the judged log.
    struct Taken {
        std::map<std::string, std::vector<int64_t>> seconds;
        std::map<std::string, int64_t> spanLines;
    };
    Taken TakeTaken();

private:
    struct Row {
        int64_t second;
        uint32_t source;
        uint32_t left;
    };
    struct Span {
        uint32_t source;
        int64_t first;
        int64_t last;
        int64_t left;
    };
    std::vector<std::string> m_sources;  // entry names
    std::vector<bool> m_lastHeld;
    std::vector<bool> m_kinOnly;         // lines given to its kin alone
    bool m_sorted = false;
    std::vector<Row> m_rows;             // by second
    std::vector<SecondCount> m_held;     // by second, summed
    std::vector<SecondCount> m_copied;   // by second, summed: copied lines of lastHeld sources
    std::vector<Span> m_spans;
    Taken m_taken;
    uint32_t SourceOf(const std::string& entry, bool lastHeld);
};

// Takes `seconds` (counts) away from the entries' times, in the order given,
// each giving as many as it has: the lines counted there went to another log.
// An entry keeps what it gave up as copied lines.
// Returns what no entry had.
std::vector<SecondCount> GiveUpLineTimes(std::vector<std::string*> encodedOfEntries, std::vector<SecondCount> seconds);
// Seconds in any order as counts per second, ascending.
std::vector<SecondCount> CountSeconds(std::vector<int64_t> seconds);
