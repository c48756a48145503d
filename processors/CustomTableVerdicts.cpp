/*
 * Decides whether a hit passes a custom table's tests and remembers the answers, so that hits
 * alike in the fields the tests read are not tested again. Prepare comes first: it works out those
 * fields and with them which memo may be used. Passes then tries the memos from the cheapest to
 * the most general: by status, by separate filter bits, by a key of four words and by a text key,
 * and runs the full test on a miss. Keys made of text numbers hold for one round, so a change of
 * round empties those memos through StartRound.
 */
#include "processors/CustomTableVerdicts.h"

#include "processors/DataProcessor.h"
#include "processors/TextHash.h"
#include "settings/CustomReportTable.h"
#include "settings/Filter.h"

#include <algorithm>

// Filter kinds decided on a hit (Host and Country are decided per visit).
bool IsHitFilterKind(int kind)
{
    // Kinds 8 to 11, 17, 18, 23 and 24 are left out, as is anything outside 1 to 28. Prepare and
    // PrepareSplitTests both skip filters by this answer, so they agree on which filters count.
    return (kind >= 1 && kind <= 7) || (kind >= 12 && kind <= 16) || (kind >= 19 && kind <= 22) ||
           (kind >= 25 && kind <= 28);
}

namespace {

// Both limits bound the memory of one table. A full memo is emptied as a whole instead of giving
// up single entries, which keeps the look-up simple.
constexpr std::size_t kVerdictLimit = 4096;
constexpr std::size_t kVerdictByteLimit = 1 << 19;

} // namespace

// Must run before Passes, and again when the table or its filters change, as it drops all earlier
// answers. It keeps a pointer to owner, which has to outlive this object.
void CustomTableVerdicts::Prepare(const CCustomReportTable& table, const std::vector<CFilter>& filters,
                                  bool hitTests, bool spidersAsVisitors, const CDataProcessor& owner, Test test,
                                  Match match)
{
    m_owner = &owner;
    m_test = std::move(test);
    m_match = std::move(match);
    m_excludeFailed = table.bCustomAnalysisSettings && table.bExcludeFailedRequests;
    // When spiders count as visitors the exclusion is switched off, whatever the table says.
    m_excludeSpiders = table.bCustomAnalysisSettings && table.bExcludeRequestsFromSpiders && !spidersAsVisitors;
    m_trackedFileTable = table.iTableType == kTableTypeTrackedFile;
    m_textVerdicts.Clear();
    m_wordVerdicts.Clear();
    m_recentVerdicts.clear();
    m_statusVerdicts.clear();
    m_split = SplitTests{};
    // Zero tells Passes to run the test for each hit. The early returns below depend on this: they
    // leave it at zero whenever an answer cannot be remembered.
    m_fields = 0;
    m_byStatus = false;
    if (!hitTests)
        return;
    int fields = 0;
    if (m_trackedFileTable)
        fields |= HitFilterFieldFile | HitFilterFieldStatus | HitFilterFieldSpider;
    if (table.bCustomAnalysisSettings)
        fields |= HitFilterFieldStatus | HitFilterFieldSpider;
    for (const CFilter& filter : filters) {
        if (!filter.Enabled)
            continue;
        // One enabled filter of this sort rules out remembering for the whole table, so the return
        // leaves m_fields at zero.
        if (filter.FilterCriteria == kFilterMultipleHits)
            return;
        if (filter.FilterCriteria != kFilterSingle || !IsHitFilterKind(filter.Filter))
            continue;
        switch (filter.Filter) {
        case FilterKindFile:
            fields |= HitFilterFieldFile;
            break;
        case FilterKindStatusCode:
            fields |= HitFilterFieldStatus;
            break;
        case FilterKindOS:
        case FilterKindBrowser:
        case FilterKindSpider:
        case FilterKindDeviceType:
            // These kinds may look at the spider marks besides the agent text, so both go into the
            // key. Leaving a field out here would give one hit the answer of another.
            fields |= HitFilterFieldAgent | HitFilterFieldSpider;
            break;
        default:
            // Other kinds read other fields (or the time): tested every time.
            return;
        }
    }
    m_fields = fields;
    // Tests of the status and spider marks alone: a table by those.
    m_byStatus = fields != 0 && (fields & ~(HitFilterFieldStatus | HitFilterFieldSpider)) == 0;
    // Four entries for each status code; -1 marks one that Passes has not tested yet.
    if (m_byStatus)
        m_statusVerdicts.assign(kStatusVerdictCodes * 4, -1);
    PrepareSplitTests(filters);
}

// Gives each filter that counts a bit of its own and sorts the bits twice: by the field they read
// and by include or exclude. If the first filter excludes a file and the second includes a status,
// bit 1 is in fileFilters and exclude, bit 2 in statusFilters and include. SplitVerdict can then
// remember each field apart from the others.
void CustomTableVerdicts::PrepareSplitTests(const std::vector<CFilter>& filters)
{
    // Called by Prepare, which has reset m_split.
    // Tests of the status and spider marks alone have their own table; a
    // tracked file's table compares the URL with its name.
    if ((m_fields & ~(HitFilterFieldStatus | HitFilterFieldSpider)) == 0 || m_trackedFileTable)
        return;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const CFilter& filter = filters[i];
        if (!filter.Enabled || filter.FilterCriteria != kFilterSingle || !IsHitFilterKind(filter.Filter))
            continue;
        // Bit sets are kept in signed ints where -1 means unknown, so the top bit must stay free.
        // With more filters m_split.on remains false and Passes uses the full test.
        if (m_split.filters.size() >= 31)
            return;
        const uint32_t bit = 1u << m_split.filters.size();
        // Whatever is neither file nor status is an agent filter here, because Prepare returns
        // early for all other hit kinds.
        int field = HitFilterFieldAgent;
        if (filter.Filter == FilterKindFile) {
            field = HitFilterFieldFile;
            m_split.fileFilters |= bit;
        } else if (filter.Filter == FilterKindStatusCode) {
            field = HitFilterFieldStatus;
            m_split.statusFilters |= bit;
        } else {
            m_split.agentFilters |= bit;
        }
        (filter.FilterType == kFilterExclude ? m_split.exclude : m_split.include) |= bit;
        // The place in the full list is kept as well, since m_match is called with it and skipped
        // filters make the two counts differ.
        m_split.filters.emplace_back(i, field);
    }
    m_split.on = true;
}

// Empties whatever is keyed by text numbers, as the same number may stand for another text in the
// new round. The answers by status code stay, because a code means the same in every round.
void CustomTableVerdicts::StartRound(uint32_t round)
{
    m_textVerdicts.Clear();
    m_wordVerdicts.Clear();
    m_recentVerdicts.clear();
    m_split.fileBits.Clear();
    m_split.agentBits.Clear();
    m_split.fileByNumber.clear();
    m_split.agentByNumber.clear();
    m_round = round;
}

// Gives the entry of a text number, or null when the number is too high to be kept, and the caller
// then relies on the hash table alone. The pointer holds until the next call for the same vector,
// which may move its entries.
CustomTableVerdicts::LastBits* CustomTableVerdicts::LastBitsOf(std::vector<LastBits>& memo, uint32_t number)
{
    if (number >= kRecentVerdictLimit)
        return nullptr;
    // Grows at least twofold to keep resizing rare: the first call with number 5 makes 64 entries,
    // and number 100 then makes 128. The limit caps the size.
    if (number >= memo.size())
        memo.resize(std::min<std::size_t>(std::max<std::size_t>(std::max<std::size_t>(number + 1, 64), memo.size() * 2),
                                          kRecentVerdictLimit));
    return &memo[number];
}

// Runs just the filters of one group; bit i of the result belongs to entry i of m_split.filters.
uint32_t CustomTableVerdicts::MatchBits(PackedHitRecord hit, uint32_t group)
{
    uint32_t bits = 0;
    for (std::size_t i = 0; i < m_split.filters.size(); ++i) {
        if (!(group & (1u << i)))
            continue;
        if (m_match(m_split.filters[i].first, hit))
            bits |= 1u << i;
    }
    return bits;
}

int CustomTableVerdicts::SplitVerdict(const PackedHit& packed, const HitFacts& facts)
{
    // The same answer as PassesHitFilters: the table's own conditions, then
    // no exclude filter matching and, when there are include filters, one
    // of them matching. Each filter reads only the fields of its kind.
    SplitTests& split = m_split;
    const int32_t status = facts.status;
    // -1 means that this way cannot answer and Passes has to go on. The ranges matter below: the
    // status is used as an index, and the class and the marks are packed into eight bits and one
    // bit.
    if (!HasEnvironment() || packed.textRound == 0 || status < 0 || status >= kStatusVerdictCodes || facts.spider > 1 ||
        facts.trackerSpider > 1 || facts.hitClass < 0 || facts.hitClass > 0xFF)
        return -1;
    const uint32_t url = packed.textIds[HitTextUrl];
    const uint32_t query = packed.textIds[HitTextQuery];
    const uint32_t agent = packed.textIds[HitTextAgent];
    // A missing number is no obstacle unless a filter reads that text.
    if ((split.fileFilters && (url == kNoTextNumber || query == kNoTextNumber)) ||
        (split.agentFilters && agent == kNoTextNumber))
        return -1;
    // Numbers hold only in their round.
    if (packed.textRound != m_round)
        StartRound(packed.textRound);
    // The table's own conditions are checked on each hit and are not part of the remembered bits,
    // which hold filter matches alone.
    if (m_excludeFailed && !IsSuccessfulStatus(status))
        return 0;
    if (m_excludeSpiders && facts.spider)
        return 0;
    const PackedHitRecord hit = packed.Record();
    uint32_t bits = 0;
    if (split.fileFilters) {
        // The query's number shares its word with the class; a number that
        // does not fit leaves the hit to the table of all keys.
        LastBits* last = query < (1u << 24) ? LastBitsOf(split.fileByNumber, url) : nullptr;
        // Query 3 with class 2 gives 3 * 256 + 2 = 770. The check against 2^24 above keeps the
        // shift from losing bits.
        const uint32_t other = query << 8 | static_cast<uint32_t>(facts.hitClass);
        int known = last && last->other == other ? last->bits : -1;
        if (known < 0) {
            // The full key has a word for each part, so it also serves queries too large for the
            // packed form.
            const WordVerdicts::Key key{url, query, static_cast<uint32_t>(facts.hitClass), 0};
            known = split.fileBits.Find(key);
            if (known < 0) {
                known = static_cast<int>(MatchBits(hit, split.fileFilters));
                split.fileBits.Insert(key, known);
            }
            if (last)
                *last = LastBits{other, known};
        }
        bits |= static_cast<uint32_t>(known);
    }
    if (split.statusFilters) {
        if (split.statusBits.empty())
            split.statusBits.assign(kStatusVerdictCodes, -1);
        int64_t& known = split.statusBits[static_cast<std::size_t>(status)];
        // One entry per code is enough, as these filters read nothing but the status.
        if (known < 0)
            known = MatchBits(hit, split.statusFilters);
        bits |= static_cast<uint32_t>(known);
    }
    if (split.agentFilters) {
        LastBits* last = LastBitsOf(split.agentByNumber, agent);
        // The two marks make a number from 0 to 3, for example 2 for a spider without the tracker
        // mark.
        const uint32_t other = static_cast<uint32_t>(facts.spider) << 1 | facts.trackerSpider;
        int known = last && last->other == other ? last->bits : -1;
        if (known < 0) {
            const WordVerdicts::Key key{agent, facts.spider, facts.trackerSpider, 0};
            known = split.agentBits.Find(key);
            if (known < 0) {
                known = static_cast<int>(MatchBits(hit, split.agentFilters));
                split.agentBits.Insert(key, known);
            }
            if (last)
                *last = LastBits{other, known};
        }
        bits |= static_cast<uint32_t>(known);
    }
    // Exclude goes first, so it wins over a matching include. With include 001 and exclude 010,
    // bits 011 fail, 001 pass and 000 fail because the include filter did not match.
    if (bits & split.exclude)
        return 0;
    return split.include == 0 || (bits & split.include) != 0 ? 1 : 0;
}

bool CustomTableVerdicts::Passes(const PackedHit& packed, const HitFacts& facts)
{
    const PackedHitRecord hit = packed.Record();
    const int fields = m_fields;
    if (fields == 0)
        return m_test(hit);
    // A null pointer means that the status table does not serve this hit, and the next memo is
    // tried.
    if (int8_t* verdict = StatusVerdictOf(facts)) {
        if (*verdict < 0)
            *verdict = m_test(hit) ? 1 : 0;
        return *verdict == 1;
    }
    if (m_split.on) {
        const int verdict = SplitVerdict(packed, facts);
        if (verdict >= 0)
            return verdict == 1;
    }
    // Numbered hits are remembered by the numbers of their texts, which hold
    // only in their round; texts and numbers are never mixed in the memo.
    if (packed.textRound != m_round)
        StartRound(packed.textRound);
    // Round 0 marks a hit whose texts have no numbers; its key is built from the texts themselves.
    const bool numbered = packed.textRound != 0;
    // Different texts without a number share the same mark, so a key made of it would mix them up.
    // Such a hit is tested directly.
    if (numbered && (((fields & HitFilterFieldFile) && (packed.textIds[HitTextUrl] == kNoTextNumber ||
                                                       packed.textIds[HitTextQuery] == kNoTextNumber)) ||
                     ((fields & HitFilterFieldAgent) && packed.textIds[HitTextAgent] == kNoTextNumber)))
        return m_test(hit);
    std::string& b = m_source;
    b.clear();
    // The usual numbered hit fits two words: file and query numbers, agent
    // number, status, class and spider marks (a longer form never equals it).
    if (numbered && facts.status >= 0 && facts.status <= 0xFFFF && facts.hitClass >= 0 && facts.hitClass <= 0xFF &&
        facts.spider <= 1 && facts.trackerSpider <= 1) {
        // The last word holds the status in bits 0 to 15, the class from bit 16 and the two marks
        // in bits 24 and 25: status 404, class 2 and a spider give 0x01020194. Fields that the
        // tests do not read stay zero, so hits differing just in those share one answer.
        WordVerdicts::Key words{};
        if (fields & HitFilterFieldFile) {
            words[0] = packed.textIds[HitTextUrl];
            words[1] = packed.textIds[HitTextQuery];
            words[3] |= static_cast<uint32_t>(facts.hitClass) << 16;
        }
        if (fields & HitFilterFieldAgent)
            words[2] = packed.textIds[HitTextAgent];
        if (fields & HitFilterFieldStatus)
            words[3] |= static_cast<uint32_t>(facts.status);
        if (fields & HitFilterFieldSpider)
            words[3] |= static_cast<uint32_t>(facts.spider) << 24 | static_cast<uint32_t>(facts.trackerSpider) << 25;
        // Most hits of a file (or, for tests of the agent alone, of an
        // agent) come with few combinations of the other words: the last
        // two verdicts of each, kept by its number, answer them without a
        // look-up in the table of all verdicts.
        const int lead = (fields & HitFilterFieldFile) ? 0 : (fields & HitFilterFieldAgent) ? 2 : -1;
        RecentVerdicts* recent = nullptr;
        if (lead >= 0 && words[lead] < kRecentVerdictLimit) {
            const uint32_t number = words[lead];
            if (number >= m_recentVerdicts.size())
                m_recentVerdicts.resize(std::min<std::size_t>(
                                            std::max<std::size_t>(number + 1, m_recentVerdicts.size() * 2),
                                            kRecentVerdictLimit),
                                        RecentVerdicts{});
            // Taken after the resize, which may move the entries. Fresh entries have a negative
            // verdict and are passed over.
            recent = &m_recentVerdicts[number];
            for (const RecentVerdict& entry : recent->entries)
                if (entry.verdict >= 0 && WordVerdicts::Same(entry.key, words))
                    return entry.verdict == 1;
        }
        int known = m_wordVerdicts.Find(words);
        if (known < 0) {
            known = m_test(hit) ? 1 : 0;
            m_wordVerdicts.Insert(words, known);
        }
        // The newest answer goes to the front and the older of the two drops out, also when the
        // answer came from the larger table.
        if (recent) {
            recent->entries[1] = recent->entries[0];
            recent->entries[0] = RecentVerdict{words, known};
        }
        return known == 1;
    }
    if (fields & HitFilterFieldFile) {
        if (numbered) {
            AppendBytesOf(b, packed.textIds[HitTextUrl]);
            AppendBytesOf(b, packed.textIds[HitTextQuery]);
        } else {
            // The closing zero bytes keep the parts apart: without them "ab" with "c" and "a" with
            // "bc" would give the same key. Numbers have a fixed size and need no such end.
            b.append(hit.Url());
            b += '\0';
            b.append(hit.Query());
            b += '\0';
        }
        AppendBytesOf(b, hit.HitClass());
    }
    if (fields & HitFilterFieldStatus)
        AppendBytesOf(b, hit.Status());
    if (fields & HitFilterFieldAgent) {
        if (numbered) {
            AppendBytesOf(b, packed.textIds[HitTextAgent]);
        } else {
            b.append(hit.Agent());
            b += '\0';
        }
    }
    if (fields & HitFilterFieldSpider) {
        b += static_cast<char>(hit.Spider());
        b += static_cast<char>(hit.TrackerSpider());
    }
    return TextVerdict(hit, b);
}

std::size_t CustomTableVerdicts::WordVerdicts::HashOf(const Key& key)
{
    const uint64_t low = key[0] | static_cast<uint64_t>(key[1]) << 32;
    const uint64_t high = key[2] | static_cast<uint64_t>(key[3]) << 32;
    return static_cast<std::size_t>(texthash::Fold(low ^ texthash::kSeed1, high ^ texthash::kSeed2));
}

// Returns -1 when the key is not kept. Otherwise the value may be 0 or 1 or, in the split memos, a
// set of filter bits.
int CustomTableVerdicts::WordVerdicts::Find(const Key& key) const
{
    const Slot* found = FindOpenSlot(
        m_slots, HashOf(key), [](const Slot& slot) { return slot.verdict >= 0; },
        [&](const Slot& slot) { return Same(slot.key, key); });
    return found ? found->verdict : -1;
}

void CustomTableVerdicts::WordVerdicts::Grow()
{
    GrowOpenTable(m_slots, 64, [](const Slot& slot) { return slot.verdict >= 0; },
                  [](const Slot& slot) { return HashOf(slot.key); });
}

// Does not look for an equal key, so the caller must have missed in Find first. The value must not
// be negative, as that marks a free slot.
void CustomTableVerdicts::WordVerdicts::Insert(const Key& key, int32_t value)
{
    // Bounded as the text-keyed verdicts are: past the bound it starts again.
    if (m_count >= kVerdictLimit)
        Clear();
    // Keeps the table at most half full, so that a search soon meets a free slot: with 64 slots
    // the 33rd entry makes it grow.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    Slot& slot = FreeOpenSlot(m_slots, HashOf(key), [](const Slot& s) { return s.verdict >= 0; });
    slot.key = key;
    slot.verdict = value;
    ++m_count;
}

void CustomTableVerdicts::WordVerdicts::Clear()
{
    // The next Insert finds no slots and builds the table anew through Grow.
    m_slots.clear();
    m_count = 0;
}

// The memo stores pointers, so the answer is coded as one: the address of m_passMark for a pass
// and null for a failure. A null result of Find itself means that the text is not known yet.
bool CustomTableVerdicts::TextVerdict(PackedHitRecord hit, const std::string& b)
{
    const std::size_t hash = CustomSourceMemo::Hash(b);
    if (CustomPooledText** found = m_textVerdicts.Find(b, hash))
        return *found != nullptr;
    const bool passes = m_test(hit);
    if (m_textVerdicts.Size() >= kVerdictLimit || m_textVerdicts.Bytes() + b.size() > kVerdictByteLimit)
        m_textVerdicts.Clear();
    // A single text above the byte limit is tested each time instead of being kept.
    if (b.size() <= kVerdictByteLimit)
        m_textVerdicts.Insert(b, hash, passes ? &m_passMark : nullptr);
    return passes;
}

bool CustomTableVerdicts::HasEnvironment() const
{
    return m_owner && m_owner->analyzer;
}

