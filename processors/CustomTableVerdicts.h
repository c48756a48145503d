#pragma once

// The kept verdicts of a custom table's hit tests. Testing a hit against the
// table's filters means matching masks; most hits repeat a combination of
// the few fields the tests read (file, status, agent, spider marks), so the
// verdict of each combination is worked out once and looked up after that:
// by the status and spider marks alone when the tests read nothing else, by
// match bits per field when every filter reads one field, else by the
// numbers (or texts) of the fields read.

#include "processors/CustomTableSourceMemo.h"
#include "processors/PackedHit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CCustomReportTable;
class CDataProcessor;
class CFilter;

// Fields a table's hit tests may read.
enum CustomHitFilterField : int {
    HitFilterFieldFile = 1,    // URL, query and hit class
    HitFilterFieldStatus = 2,
    HitFilterFieldAgent = 4,   // user agent
    HitFilterFieldSpider = 8,  // spider and tracker-spider marks
};

// Filter kinds decided on a hit (Host and Country are decided per visit).
bool IsHitFilterKind(int kind);

class CustomTableVerdicts {
public:
    // Whether a hit passes all the table's hit tests, the slow way.
    using Test = std::function<bool(PackedHitRecord hit)>;
    // Whether the table's filter of that index matches the hit.
    using Match = std::function<bool(std::size_t filter, PackedHitRecord hit)>;

    // Forgets every verdict and sets up for the table and its filters.
    // hitTests: whether the table tests hits at all; spidersAsVisitors: the
    // profile's setting; owner: the processor, whose host gives the filters
    // their environment (without one no filter is matched).
    void Prepare(const CCustomReportTable& table, const std::vector<CFilter>& filters, bool hitTests,
                 bool spidersAsVisitors, const CDataProcessor& owner, Test test, Match match);
    // The fields the kept verdicts key on (CustomHitFilterField bits); 0
    // when none are kept and every hit is tested.
    int Fields() const { return m_fields; }

    // The verdict of the table's hit tests for the hit.
    bool Passes(const PackedHit& packed, const HitFacts& facts);
    // Passes with a known verdict of the status and spider marks answered
    // inline: asked for every hit of a table that tests hits.
    bool QuickPasses(const PackedHit& packed, const HitFacts& facts)
    {
        if (const int8_t* verdict = StatusVerdictOf(facts); verdict && *verdict >= 0)
            return *verdict == 1;
        return Passes(packed, facts);
    }

private:
    // Verdicts of the hit tests by a four-word key (text numbers, status,
    // class, spider marks), kept whole in their slots.
    class WordVerdicts {
    public:
        using Key = std::array<uint32_t, 4>;
        // Word by word: std::array's == becomes a call to memcmp.
        static bool Same(const Key& a, const Key& b)
        {
            return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
        }
        // The value kept for the key (1 passes, 0 fails, or match bits),
        // -1 when none is.
        int Find(const Key& key) const;
        // value: 0 or more.
        void Insert(const Key& key, int32_t value);
        void Clear();

    private:
        struct Slot {
            Key key{};
            int32_t verdict = -1;  // -1 for a free slot
        };
        static std::size_t HashOf(const Key& key);
        void Grow();
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    // The last two verdicts of each file (or agent) by its number, with their
    // whole keys (verdict -1 for none yet), for numbers below the limit.
    struct RecentVerdict {
        WordVerdicts::Key key{};
        int32_t verdict = -1;
    };
    struct RecentVerdicts {
        RecentVerdict entries[2];
    };
    // Match bits kept by a text's number with the rest of their key.
    struct LastBits {
        uint32_t other = 0;
        int32_t bits = -1;  // -1 for none yet
    };
    // The entry of a number in a memo by number, grown on demand; null for
    // a number past the limit.
    static LastBits* LastBitsOf(std::vector<LastBits>& memo, uint32_t number);
    // Tests of files, status codes and agents, each filter reading one of
    // those, decided from match bits worked out per field: a file's bits
    // by its URL, query and class, a code's by the code, an agent's by the
    // agent and spider marks. Far fewer distinct keys than the whole
    // combination has, so the memos stay small.
    struct SplitTests {
        bool on = false;
        std::vector<std::pair<std::size_t, int>> filters;  // filter index, CustomHitFilterField
        uint32_t fileFilters = 0, statusFilters = 0, agentFilters = 0;
        uint32_t include = 0, exclude = 0;
        std::vector<int64_t> statusBits;  // by code, -1 not known
        WordVerdicts fileBits, agentBits;
        // The last bits worked out for each file and each agent, by its
        // number (below kRecentVerdictLimit): a file nearly always comes
        // with the same query and class, an agent with the same spider
        // marks, so most hits need no look-up in the tables above.
        std::vector<LastBits> fileByNumber, agentByNumber;
    };
    static constexpr uint32_t kRecentVerdictLimit = 1u << 15;
    // Verdicts of tests that read only the status and spider marks, by
    // status * 4 + spider * 2 + tracker spider; -1 for none yet.
    static constexpr int32_t kStatusVerdictCodes = 1000;

    // The kept verdict of a hit when the table's tests read only the status
    // and spider marks (-1: not known yet), null for any other hit or table.
    int8_t* StatusVerdictOf(const HitFacts& facts)
    {
        if (!m_byStatus || facts.status < 0 || facts.status >= kStatusVerdictCodes || facts.spider > 1 ||
            facts.trackerSpider > 1)
            return nullptr;
        return &m_statusVerdicts[static_cast<std::size_t>(facts.status) * 4 + facts.spider * 2 + facts.trackerSpider];
    }
    void PrepareSplitTests(const std::vector<CFilter>& filters);
    // The verdict by the split tests; -1 when the hit is not for them.
    int SplitVerdict(const PackedHit& packed, const HitFacts& facts);
    uint32_t MatchBits(PackedHitRecord hit, uint32_t group);
    // The verdict kept for the hit's source b, worked out and kept when
    // there is none.
    bool TextVerdict(PackedHitRecord hit, const std::string& b);
    // Forgets the verdicts kept by text numbers of an older round.
    void StartRound(uint32_t round);
    bool HasEnvironment() const;

    const CDataProcessor* m_owner = nullptr;
    Test m_test;
    Match m_match;
    // The table's own conditions (its analysis settings): failed requests
    // and spiders fail.
    bool m_excludeFailed = false;
    bool m_excludeSpiders = false;
    bool m_trackedFileTable = false;
    int m_fields = 0;
    bool m_byStatus = false;
    std::vector<int8_t> m_statusVerdicts;
    CustomSourceMemo m_textVerdicts;
    WordVerdicts m_wordVerdicts;
    std::vector<RecentVerdicts> m_recentVerdicts;
    uint32_t m_round = 0;
    SplitTests m_split;
    // The value of a passing verdict in the text memo (a failing one is null).
    CustomPooledText m_passMark;
    std::string m_source;  // scratch: the source of a text verdict
};
