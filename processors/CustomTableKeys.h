#pragma once

// The item keys of a custom table: the key a hit or a visit gives for a data
// kind (made by the kind's row from the log text, the table's rules and the
// agent and place look-ups), and the memos that answer a key already made
// from the same source (a numbered text, an hour, a referrer, a path)
// without making it again. The keys are pooled texts of the item store, so
// equal keys are equal pointers.

#include "processors/CustomTableItemStore.h"
#include "processors/CustomTableKindTable.h"
#include "processors/CustomTableKinds.h"
#include "processors/CustomTableSourceMemo.h"
#include "processors/CustomTablePlan.h"
#include "processors/PackedHit.h"
#include "processors/VisitRecord.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAgentRuleTable;
class CAnalyzerMemoryManager;
class CCustomReportTable;
class CDataProcessor;
class FilterEnvironment;

class CustomTableKeys {
public:
    using PooledText = CustomPooledText;

    // owner: the processor, whose options, profile and host the keys read;
    // table: the processor's definition in use (read through, as it may be
    // replaced); plan: what the table counts (read only).
    CustomTableKeys(const CDataProcessor& owner, const CCustomReportTable* const& table, const CustomTablePlan& plan,
                    CustomTableItemStore& items, CAnalyzerMemoryManager& arena);
    ~CustomTableKeys();
    CustomTableKeys(const CustomTableKeys&) = delete;
    CustomTableKeys& operator=(const CustomTableKeys&) = delete;

    // Forgets every remembered key (before a table is counted again).
    void ClearMemos();
    // The table's own rules of a side (null: none) and the host name whose
    // referrers are internal.
    std::unique_ptr<CAgentRuleTable>& Rules(bool isMain) { return isMain ? m_mainRules : m_groupRules; }
    const CAgentRuleTable* Rules(bool isMain) const { return isMain ? m_mainRules.get() : m_groupRules.get(); }
    void SetOwnDomain(std::string domain) { m_ownDomain = std::move(domain); }
    // The key of every visit of a goal-keyed table: the goals' names.
    std::string& GoalKeys() { return m_goalKeys; }
    const std::string& GoalKeys() const { return m_goalKeys; }

    // The key of a hit for a hit-level or time kind; empty = no item.
    std::string GetHitKey(PackedHitRecord hit, int64_t kind, bool isMain);
    // The key of a visit-level or time kind for the whole visit; empty = no item.
    std::string GetVisitKey(const VisitRecord& visit, int64_t kind, bool isMain);
    std::string MakeTimeKey(int64_t time, int64_t kind);
    // The number of the day, week, month or year (kind 1-4) of a time.
    int64_t PeriodNumber(int64_t time, int kind);
    bool WeekStartsMonday() const;
    FilterEnvironment* Env() const;
    // The country column's value of a client address: its code's two bytes.
    int64_t CountryValue(uint32_t address);

    // GetHitKey / GetVisitKey through the memo of the side; null for no key.
    PooledText* HitKeyOf(const PackedHit& packed, const HitFacts& facts, int64_t kind, bool isMain);
    PooledText* VisitKeyOf(const VisitRecord& visit, int64_t kind, bool isMain);
    // A time key of the main side's hit memo.
    PooledText* HitTimeKey(int64_t time, int64_t kind) { return TimeKeyOf(m_hitMemo[0], time, kind); }
    // HitKeyOf for a side (0 main, 1 group) whose kind is numbered the given
    // way from the given text field (see HitKeyNumber), answered inline when
    // the memo already holds the key. Asked for every hit counted.
    PooledText* QuickHitKey(const PackedHit& packed, const HitFacts& facts, int side, int64_t kind,
                            KeyNumbering numbering, int textField);
    // VisitKeyOf for a side, answered inline when the key is made of the
    // visit's referrer alone and the memo holds it.
    PooledText* QuickVisitKey(const VisitRecord& visit, int side, int64_t kind);

    // The numbered-key index of a hit's key source for the kind, -1 when the
    // kind's key is not made of one numbered text.
    int64_t HitKeyNumber(const PackedHit& packed, const HitFacts& facts, int64_t kind, bool isMain) const;

private:
    // The key and key-source functions of the data kinds.
    friend struct CustomKindOps;

    struct KeyMemo {
        CustomSourceMemo keys;
        // Keys by the number of their source text (see CHitTextNumbering)
        // for kinds made of one numbered text: an index instead of hashing
        // the text. Valid in numbering round `round`; an entry is null for
        // no key and the unknown mark for a source not met yet.
        uint32_t round = 0;
        std::vector<PooledText*> byNumber;
        // Time kinds: keys of recent hours, by hour modulo the slot count
        // (every time key is the same within one UTC hour). A batch of
        // visits spans a few hours, and its visits' hits go back and forth
        // between them.
        struct HourKey {
            int64_t hour = INT64_MIN;
            PooledText* key = nullptr;
        };
        static constexpr std::size_t kHourSlots = 8;
        HourKey hours[kHourSlots];
        // Visit paths: the round of the URL numbers the text memo holds.
        uint32_t pathRound = 0;
    };
    // Search-engine keys of a search referrer: the engine's name and the key
    // of each landing state (paid or not), the unknown mark until worked out.
    struct EngineKeys {
        bool known = false;
        std::string engine;
        PooledText* keys[3] = {nullptr, nullptr, nullptr};
    };

    PooledText* PoolEntry(std::string_view key) { return m_items.PoolEntry(key, m_arena); }
    PooledText* PoolEntryOrNull(const std::string& key) { return key.empty() ? nullptr : PoolEntry(key); }
    // The entry of `number` in the memo's numbered keys for a source of
    // round `round`, or null when the number is past the memo's bound.
    PooledText** NumberedKey(KeyMemo& memo, uint32_t round, std::size_t number);
    // The fields a hit key of the kind is made of, as one text (a view of the
    // field itself when it is one text field); false when the kind's key
    // depends on more than the hit.
    bool HitKeySource(PackedHitRecord hit, int64_t kind, bool isMain, std::string_view& source);
    PooledText* RememberKey(KeyMemo& memo, std::string_view source, const std::string& key);
    PooledText* TimeKeyOf(KeyMemo& memo, int64_t time, int64_t kind);
    // The key of a numbered search visit by its landing state, or null when
    // it is to be worked out the general way.
    PooledText** EngineStateKey(const VisitRecord& visit, bool isMain);

    void AgentLookups(std::string_view agent);
    void GeoLookup(uint32_t address);
    bool CountryCodeOf(const std::string& geoCountry, std::string& code);
    std::string ApplyItemRules(std::string_view text, bool isMain);
    std::string GetReferrerKey(PackedHitRecord hit, int64_t kind, bool isMain);
    std::string GetVisitReferrerKey(const VisitRecord& visit, int64_t kind, bool isMain);
    void SanitizeKey(std::string& key, bool multi) const;
    void StripReferrer(std::string_view referrer, std::string& out);

    const CDataProcessor& m_owner;
    const CCustomReportTable* const& m_table;
    const CustomTablePlan& m_plan;
    CustomTableItemStore& m_items;
    CAnalyzerMemoryManager& m_arena;

    std::unique_ptr<CAgentRuleTable> m_mainRules;
    std::unique_ptr<CAgentRuleTable> m_groupRules;
    std::string m_goalKeys;
    std::string m_ownDomain;

    KeyMemo m_hitMemo[2];  // main side, group side
    KeyMemo m_visitMemo[2];
    // Marks a numbered key not worked out yet.
    PooledText m_unknownMark;
    // Marks a numbered source whose key also depends on the rest of the
    // visit (worked out for every visit).
    PooledText m_visitDependentMark;
    // By referrer number, valid in numbering round m_engineRound.
    std::vector<EngineKeys> m_engineKeys[2];  // main side, group side
    uint32_t m_engineRound[2] = {0, 0};

    // Agent cache: the last agent and its four classifications.
    std::string m_lastAgent;
    bool m_agentValid = false;
    std::string m_agentSpider, m_agentOs, m_agentDevice, m_agentBrowser;
    // While HitKeyOf makes a numbered hit's key: the hit's agent text and its
    // number, by which the agent rules are asked.
    struct NumberedAgent {
        const char* text = nullptr;
        uint32_t round = 0;
        uint32_t number = kNoTextNumber;
    };
    NumberedAgent m_numberedAgent;
    // Geo cache: the last address and its four texts.
    uint32_t m_lastAddress = 0;
    bool m_geoValid = false;
    std::string m_geoCountry, m_geoRegion, m_geoCity, m_geoOrganization;
    // Period cache: last day number, kind and period number.
    int64_t m_cacheDay = INT64_MIN;
    int m_cacheKind = -1;
    int64_t m_cachePeriod = 0;

    // Scratch texts reused from hit to hit.
    std::string m_referrerBuffer;
    std::string m_sourceBuffer;
};

inline CustomTableKeys::PooledText* CustomTableKeys::QuickHitKey(const PackedHit& packed, const HitFacts& facts,
                                                                 int side, int64_t kind, KeyNumbering numbering,
                                                                 int textField)
{
    KeyMemo& memo = m_hitMemo[side];
    // The same answers as HitKeyNumber and NumberedKey give, for a memo of
    // the hit's round that already holds the key; anything else goes the
    // general way (which also starts the memo again for a new round).
    uint64_t number = 0;
    switch (numbering) {
    case KeyNumbering::None:
        break;
    case KeyNumbering::Time: {
        const int64_t hour = FloorDivide(facts.time, 3600);
        const KeyMemo::HourKey& slot = memo.hours[static_cast<uint64_t>(hour) % KeyMemo::kHourSlots];
        if (slot.hour == hour)
            return slot.key;
        break;
    }
    case KeyNumbering::Text:
    case KeyNumbering::AgentText: {
        if (packed.textRound == 0 || packed.textRound != memo.round)
            break;
        const uint32_t text = packed.textIds[textField];
        if (text == kNoTextNumber)
            break;
        if (numbering == KeyNumbering::Text) {
            number = text;
        } else {
            if (facts.spider > 1 || facts.trackerSpider > 1)
                break;
            number = uint64_t{text} * 4 + facts.spider * 2u + facts.trackerSpider;
        }
        if (number < memo.byNumber.size() && memo.byNumber[number] != &m_unknownMark)
            return memo.byNumber[number];
        break;
    }
    case KeyNumbering::Status:
    case KeyNumbering::Port: {
        const int32_t value = numbering == KeyNumbering::Status ? facts.status : facts.port;
        const int32_t limit = numbering == KeyNumbering::Status ? 999 : 65535;
        if (packed.textRound != memo.round || value < 0 || value > limit)
            break;
        number = static_cast<uint64_t>(value);
        if (number < memo.byNumber.size() && memo.byNumber[number] != &m_unknownMark)
            return memo.byNumber[number];
        break;
    }
    }
    return HitKeyOf(packed, facts, kind, side == 0);
}

inline CustomTableKeys::PooledText* CustomTableKeys::QuickVisitKey(const VisitRecord& visit, int side, int64_t kind)
{
    // The answer VisitKeyOf finds through NumberedKey.
    if (m_plan.referrerVisitKey[side] && visit.textRound != 0) {
        const KeyMemo& memo = m_visitMemo[side];
        if (memo.round == visit.textRound && visit.referrerId < memo.byNumber.size() &&
            memo.byNumber[visit.referrerId] != &m_unknownMark)
            return memo.byNumber[visit.referrerId];
    }
    return VisitKeyOf(visit, kind, side == 0);
}
