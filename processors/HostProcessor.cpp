/*
 * Counts hits, visitors, bytes and a country for each host text and turns them into the hosts
 * table of the report. During analysis a hit or visit picks a list by its day (or the one whole
 * list), finds its node through that list's hash index and adds to it. New nodes wait as pending
 * until LinkPending sorts them into their lists, so saving, counting and reporting call it first.
 * SaveToCache writes one record per host and day; LoadFromCache adds the days up in m_whole,
 * either from every record or by a merge that keeps only the best rows. Prepare has to come before
 * loading and reporting, since it sets the sort column and the reporting switch they read.
 */
#include "processors/HostProcessor.h"

#include "processors/AnalysisCache.h"
#include "processors/ProcessorHost.h"
#include "processors/VisitRecord.h"
#include "processors/DataProcLink.h"
#include "processors/HardcodedTables.h"
#include "processors/SortedRunMerge.h"
#include "report/ReportBuilder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/TableTitles.h"
#include "settings/ValueColumns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// ---------------------------------------------------------------- node

std::string CHostNode::CountryText() const
{
    // The two bytes have no terminator to rely on, so the length comes from which of them are set:
    // none gives an empty text, a zero second byte a text of one character.
    if (!country[0])
        return std::string();
    return country[1] ? std::string(country, 2) : std::string(1, country[0]);
}

// Packs the code into one number for the cache, first byte high: "de" is 100 * 256 + 101 = 25701,
// and SetCountryValue splits it again into 100 and 101. The casts to unsigned char keep a byte of
// 0x80 or more from turning negative. 0 stands for no country.
int64_t CHostNode::CountryValue() const
{
    if (!country[0])
        return 0;
    return static_cast<int64_t>(static_cast<unsigned char>(country[0])) * 256 +
           static_cast<unsigned char>(country[1]);
}

void CHostNode::SetCountryValue(int64_t value)
{
    // Only a value of two bytes whose first one is set is a code; anything
    // else (0 above all, saved for a day without a known country) keeps the
    // country that another day gave.
    if (value <= 0 || value > 0xFFFF || (value >> 8) == 0)
        return;
    country[0] = static_cast<char>(static_cast<unsigned char>(value >> 8));
    country[1] = static_cast<char>(static_cast<unsigned char>(value & 0xFF));
}

// ---------------------------------------------------------------- processor

CHostProcessor::CHostProcessor(bool singleList, CAnalyzerMemoryManager* arena)
    : CDataProcessor(singleList, false, arena)
{
    m_flags = kProcessHits | kProcessVisits | kSkipSpiderHits;
    m_whole.SetCaching(true);
}

CHostProcessor::~CHostProcessor()
{
    // The nodes live in the arena, which the base destructor frees last.
    // Nodes that no list owns yet are destroyed here, the others with
    // their lists.
    for (auto& [key, nodes] : m_nodes)
        for (CHostNode* node : nodes.pending)
            node->~CHostNode();
    // LinkPending takes a node out of pending once its list has it, so the loop above and the
    // lists below never destroy the same node twice.
    m_nodes.clear();
    m_days.DeleteAll();
    m_whole.RemoveAll();
}

void CHostProcessor::Prepare()
{
    m_sortColumn = GetTableSortColumn(*this, kHostsTableId, ValueColumn::Visitors);
    m_descending = false;
    const int64_t s = GetTableSetting(*this, kHostsTableId, "SortColumn", 0);
    // The sign of the setting carries the direction and its size the column. With Hits hidden,
    // Visitors is 4 and Bandwidth 5, so -5 picks Bandwidth with m_descending set. A number that
    // matches no shown column leaves the default column in place.
    if (s != 0) {
        // The shown value columns are numbered 4, 5, 6 in the order Hits,
        // Visitors, Bandwidth, hidden ones skipped.
        int64_t number = 4;
        const int64_t wanted = s < 0 ? -s : s;
        for (int64_t flag : {ValueColumn::Hits, ValueColumn::Visitors, ValueColumn::Bandwidth}) {
            if (!IsColumnShown(*this, kHostsTableId, flag))
                continue;
            if (number == wanted) {
                m_sortColumn = flag;
                m_descending = s < 0;
                break;
            }
            ++number;
        }
    }
    m_hostReporting = HostReportingEnabled(*this);
    m_spidersAsVisitors = SpidersCountAsVisitors(*this);
    linkParticipant = m_hostReporting;
}

void CHostProcessor::PublishLinks()
{
    if (m_hostReporting && linkMap)
        linkMap->SetLink(kUniqueIPsLink, this);
}

std::string CHostProcessor::GetLinkValue(const std::string& name) const
{
    if (name == kUniqueIPsLink && m_hostReporting)
        return std::to_string(GetHostCount());
    return std::string();
}

// Cuts the time down to the start of its day: 200000 / 86400 is 2, so the list is that of 172800.
// The last day's list is remembered, as neighbouring hits mostly share a day. Time 0 has no day
// and gives null, which makes the callers drop the hit or visit; with a single list it is counted
// like the others.
CAnalyzerStrList* CHostProcessor::ListFor(int32_t time)
{
    if (m_singleList)
        return &m_whole;
    if (time == 0)
        return nullptr;
    const int32_t day = time / 86400 * 86400;
    if (day != m_currentDay || !m_currentList) {
        m_currentList = m_days.GetList(day);
        m_currentDay = day;
    }
    return m_currentList;
}

// m_listNodes points into m_nodes, so that container must not move its entries when another list
// is added, and removing an entry during the analysis would also require m_nodesList to be reset.
CHostProcessor::ListNodes& CHostProcessor::NodesOf(CAnalyzerStrList* list)
{
    if (list != m_nodesList) {
        ListNodes& nodes = m_nodes[list];
        nodes.list = list;
        m_listNodes = &nodes;
        m_nodesList = list;
    }
    return *m_listNodes;
}

// Finds the host's node in the list's index or makes a new one. A new node is in the index at once
// but not yet in the list: it waits in pending until LinkPending. Null comes back only for a null
// list.
CHostNode* CHostProcessor::FindOrAdd(CAnalyzerStrList* list, std::string_view host)
{
    if (!list)
        return nullptr;
    ListNodes& nodes = NodesOf(list);
    const uint32_t hash = TextNodeIndex::Hash(host);
    if (CAnalyzerStrNode* found = nodes.index.Find(host, hash))
        return static_cast<CHostNode*>(found);
    // Room in the pending ones first and the index before them: should an
    // allocation fail, the node is in neither (a node left out of the index
    // would come twice into the list).
    if (nodes.pending.size() == nodes.pending.capacity())
        nodes.pending.reserve(nodes.pending.empty() ? 64 : nodes.pending.size() * 2);
    // keySize has 32 bits, so a longer text would be kept with a wrong length.
    if (host.size() > UINT32_MAX)
        throw std::length_error("host text too long");
    auto* node = new (*m_arena) CHostNode();
    node->key = m_arena->CopyText(host.data(), host.size());
    node->keySize = static_cast<uint32_t>(host.size());
    nodes.index.Insert(node, host.size(), hash);
    nodes.pending.push_back(node);
    m_anyPending = true;
    return node;
}

// Moves the nodes that FindOrAdd collected into their sorted lists. It is const because
// GetHostCount needs it, and m_anyPending makes a repeated call cost a single test. The indexes
// stay as they are, so hosts met later still find linked nodes and only new ones become pending.
void CHostProcessor::LinkPending() const
{
    if (!m_anyPending)
        return;
    for (auto& [key, nodes] : m_nodes) {
        std::vector<CHostNode*>& pending = nodes.pending;
        if (pending.empty())
            continue;
        // Descending, so that in a list that holds only greater keys (above
        // all an empty one) every node goes to the front, where the insert
        // finds its place without comparing down the list.
        std::sort(pending.begin(), pending.end(), [](const CHostNode* a, const CHostNode* b) {
            return CAnalyzerStrNode::CompareKeys(*a, *b) > 0;
        });
        // Counts the nodes already in the list. If Add throws at linked == 3, nodes 0 to 3 leave
        // pending, the fourth being linked as well; left there it would be added again by the next
        // call and destroyed twice at the end. The others stay pending, and m_anyPending stays
        // true for them.
        std::size_t linked = 0;
        try {
            for (; linked < pending.size(); ++linked)
                nodes.list->Add(pending[linked]);
        } catch (...) {
            // Add links the node before it can throw.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(linked) + 1);
            throw;
        }
        pending.clear();
    }
    m_anyPending = false;
}

CHostNode* CHostProcessor::FindOrAddRecent(CAnalyzerStrList* list, std::string_view host)
{
    // A visit's hits reach the processor just before the visit itself, so
    // the visit nearly always asks for the node its last hit found.
    if (list && list == m_recentList && host.size() == m_recentLength &&
        std::memcmp(m_recentNode->key, host.data(), host.size()) == 0)
        return m_recentNode;
    CHostNode* node = FindOrAdd(list, host);
    // A null node goes with a null m_recentList, so the test above, which wants a list that is not
    // null, can never match and read the key of a null m_recentNode.
    m_recentList = node ? list : nullptr;
    m_recentNode = node;
    m_recentLength = host.size();
    return node;
}

// Asks the options for the country when there are any, otherwise the analyzer's environment; with
// neither the result is empty. The code is put in lower case before the alias look-up, so that
// aliases are always asked for in one form, and again after it, because the alias may bring
// capitals of its own.
std::string CHostProcessor::LookUpCountry(uint32_t address) const
{
    std::string country;
    if (options) {
        std::string region, city, organisation;
        options->GeoLookup.Lookup(address, country, region, city, organisation);
    } else if (analyzer) {
        FilterEnvironment::Place place;
        analyzer->GetEnvironment().LookupPlace(address, place);
        country = place.countryCode;
    }
    for (char& c : country)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!country.empty()) {
        if (options)
            options->ResolveCountryAlias(country);
        else if (analyzer)
            country = analyzer->GetEnvironment().ResolveCountryAlias(country);
        for (char& c : country)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    }
    return country;
}

void CHostProcessor::FillCountry(CHostNode& node, uint32_t address)
{
    if (node.HasCountry())
        return;
    // Every day has a node of its own for a host, which asks for its
    // country again; the answer for an address never changes during an
    // analysis, so recent answers are kept by address.
    if (m_countries.empty())
        m_countries.resize(std::size_t{1} << kCountryMemoBits);
    // A table with one place per index: the multiplication mixes the address and the shift keeps
    // its top kCountryMemoBits bits, which always fall inside the size given above. With 10 bits,
    // say, the shift is 22 and the index 0 to 1023. Two addresses with the same index replace each
    // other, which costs a new look-up but never a wrong answer, as the full address is compared.
    // The used flag tells an empty place from address 0.
    CountryMemo& memo = m_countries[(address * 0x9E3779B1u) >> (32 - kCountryMemoBits)];
    if (!memo.used || memo.address != address) {
        const std::string country = LookUpCountry(address);
        memo.address = address;
        memo.used = true;
        // An address without a country is remembered too, as a zero first byte, so it is not
        // looked up again for each hit.
        memo.country[0] = country.empty() ? '\0' : country[0];
        memo.country[1] = country.size() > 1 ? country[1] : '\0';
    }
    if (memo.country[0]) {
        node.country[0] = memo.country[0];
        node.country[1] = memo.country[1];
    }
}

void CHostProcessor::ProcessHit(PackedHitRecord hit)
{
    CHostNode* node = FindOrAddRecent(ListFor(hit.Time()), hit.Host());
    if (!node)
        return;
    ++node->hits;
    node->bandwidth = AddCounter(node->bandwidth, hit.Bytes());
    // -1 marks a host known only from spider visits that do not count; ProcessVisit sets it and
    // the tables leave such hosts out. One counted hit is enough to bring the host back.
    if (node->sortValue == -1)
        node->sortValue = 0;
    FillCountry(*node, hit.ClientIPv4());
}

// Finds the node by the host's number, without hashing or comparing its text. Only the first hit
// of a number in a list and round goes through FindOrAdd; later ones read the pointer from the
// table.
CHostNode* CHostProcessor::NodeOfNumber(CAnalyzerStrList* list, const PackedHit& hit)
{
    // Bounds the table to 512 KB, a full round of host numbers; hosts
    // numbered past it are found by text.
    constexpr uint32_t kNumberLimit = 1u << 16;
    const uint32_t number = hit.textRound != 0 ? hit.textIds[HitTextHost] : kNoTextNumber;
    if (!list || number >= kNumberLimit)
        return FindOrAddRecent(list, hit.Record().Host());
    // A number means a host only within its round, and a node belongs to one list, so a table is
    // valid for exactly one pair of both. Two tables are kept and the one not used last is given
    // up when neither fits. Hits that alternate between two days around midnight thus keep both
    // tables instead of clearing one at every change.
    NumberMemo* memo = &m_numberMemos[m_numberMemoUsed];
    if (memo->list != list || memo->round != hit.textRound) {
        m_numberMemoUsed ^= 1;
        memo = &m_numberMemos[m_numberMemoUsed];
        if (memo->list != list || memo->round != hit.textRound) {
            memo->byNumber.clear();
            memo->list = list;
            memo->round = hit.textRound;
        }
    }
    std::vector<CHostNode*>& byNumber = memo->byNumber;
    // Grows to about double but at least to the number asked for: an empty table asked for number
    // 5 gets 64 places, and one of 64 asked for number 64 gets 192. The test against kNumberLimit
    // above keeps the size from passing 65536.
    if (number >= byNumber.size())
        byNumber.resize(std::max<std::size_t>(number + 1, std::min<std::size_t>(byNumber.size() * 2 + 64, kNumberLimit)),
                        nullptr);
    CHostNode*& slot = byNumber[number];
    if (!slot)
        slot = FindOrAdd(list, hit.Record().Host());
    // The visit that follows asks for this node by its text.
    if (slot && (slot != m_recentNode || list != m_recentList)) {
        m_recentList = list;
        m_recentNode = slot;
        m_recentLength = std::strlen(slot->key);
    }
    return slot;
}

// Has the same effect as ProcessHit and differs only in how it reaches the node, so a change to
// the counting in one belongs in the other as well. A hit without a round or a host number takes
// the way by text.
void CHostProcessor::ProcessPackedHit(const PackedHit& packed)
{
    if (packed.textRound == 0 || packed.textIds[HitTextHost] == kNoTextNumber) {
        ProcessHit(packed.Record());
        return;
    }
    const HitFacts& hit = packed.facts;
    CHostNode* node = NodeOfNumber(ListFor(hit.time), packed);
    if (!node)
        return;
    ++node->hits;
    node->bandwidth = AddCounter(node->bandwidth, hit.bytes);
    if (node->sortValue == -1)
        node->sortValue = 0;
    FillCountry(*node, hit.clientIPv4);
}

void CHostProcessor::ProcessVisit(VisitRecord& visit)
{
    // The visit counts for the day of its first hit time, even when later hits of it went to the
    // next day's list. The key is read with a bounded length, as it may fill its array without a
    // terminator.
    CHostNode* node = FindOrAddRecent(ListFor(visit.firstTime), std::string_view(visit.key, strnlen(visit.key, sizeof visit.key)));
    if (!node)
        return;
    // The node is made even for a spider visit that does not count. It gets the mark -1 only while
    // it has no hits and no visitors; a host with 3 hits keeps its place in the table.
    if (!m_spidersAsVisitors && visit.spiderVisit) {
        if (node->hits == 0 && node->visitors == 0)
            node->sortValue = -1;
        return;
    }
    ++node->visitors;
    if (node->sortValue == -1)
        node->sortValue = 0;
    FillCountry(*node, visit.clientIPv4);
}

// Writes each day's list in the order of its host texts, the order LoadMerged depends on.
// LinkPending comes first because hosts still pending are in no list and would be missing from the
// file.
CacheResult CHostProcessor::SaveToCache(CAnalysisCache* cache)
{
    LinkPending();
    const CAnalysisCache::KeyList keys = {kHostsTableId};
    // The records go to the cache a block of them at a time.
    CacheRecordBlock block;
    for (const auto& [day, list] : m_days) {
        const uint32_t dayTime = static_cast<uint32_t>(day);
        if (!cache->OpenWriteStreamForTime(keys, day))
            return SaveFailed(cache);
        block.AddMark(dayTime, kRecordBlockStart);
        for (const CAnalyzerStrNode* item = list->First(); item; item = item->next) {
            const auto& node = static_cast<const CHostNode&>(*item);
            // MergeRecord reads these five values by position, and both loaders ignore records
            // with another count. Only the mark -1 of the sort value is saved: the real one
            // depends on the report's sort column and is worked out again on loading.
            const int64_t values[5] = {node.sortValue == -1 ? -1 : 0, node.hits, node.visitors, node.bandwidth,
                                       node.CountryValue()};
            block.Add(dayTime, kRecordValues, node.key, node.keySize, values, 5);
            if (block.Full() && !block.WriteTo(cache))
                return SaveFailed(cache);
        }
        // The last block is usually not full, so it is written here in any case, before the day's
        // stream closes.
        block.AddMark(dayTime, kRecordBlockEnd);
        if (!block.WriteTo(cache) || !cache->CloseStreams())
            return SaveFailed(cache);
    }
    return CacheResult::Done();
}

// Adds one day's record to the host's sums. The counters come first, since both branches look at
// the new sums. The order of days does not matter for the mark: a day with -1 and a day with 3
// hits give a counted host either way, because -1 is taken only while the sums are 0 and a counted
// day overwrites it.
void CHostProcessor::MergeRecord(CHostNode& node, const int64_t* values) const
{
    node.hits = AddCounter(node.hits, values[1]);
    node.visitors = AddCounter(node.visitors, values[2]);
    node.bandwidth = AddCounter(node.bandwidth, values[3]);
    if (values[0] == -1) {
        if (node.hits == 0 && node.visitors == 0)
            node.sortValue = -1;
    } else {
        node.SetCountryValue(values[4]);
        if (m_sortColumn == ValueColumn::Hits)
            node.sortValue = node.hits;
        else if (m_sortColumn == ValueColumn::Visitors)
            node.sortValue = node.visitors;
        else if (m_sortColumn == ValueColumn::Bandwidth)
            node.sortValue = node.bandwidth;
    }
}

CacheResult CHostProcessor::LoadFromCache(CAnalysisCache* cache, time_t from, time_t to)
{
    if (!m_hostReporting)
        return CacheResult::Done();
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    // Loading again would add the same days a second time.
    if (m_loaded)
        return CacheResult::Done();
    m_loaded = true;
    // No value from LoadMerged means that merging is not worthwhile or not possible. It has put
    // nothing into m_whole by then, so the load below can add up every record without counting one
    // twice.
    if (boundedReportLoad && m_arena) {
        if (std::optional<CacheResult> merged = LoadMerged(cache))
            return std::move(*merged);
    }
    int32_t merged = 0;
    return LoadCacheRecords(
        cache, kHostsTableId, from, to,
        [&](const char* key, const int64_t* values, int32_t count) {
            if (!key || !*key || count != 5)
                return true;
            MergeRecord(*FindOrAdd(&m_whole, key), values);
            // Memory is tested only once in a while, as a test per record would slow the load.
            // Returning false ends the load with the message below, while the plain true above
            // just skips a record that is not a host's.
            if (++merged > kMemoryTestInterval) {
                if (IsMemoryLimitExceeded())
                    return false;
                merged = 0;
            }
            return true;
        },
        kTooMuchMemoryMessage);
}

// After a merged load m_whole holds only the rows kept, so the number of all hosts comes from the
// merge. Both numbers include hosts marked -1, so the way of loading does not change the answer.
int64_t CHostProcessor::GetHostCount() const
{
    LinkPending();
    return m_mergedRows ? m_mergedHosts : static_cast<int64_t>(m_whole.itemCount);
}

// Number of best hosts a merged load has to keep so that the table can show the page asked for:
// page 3 of 20 rows needs 60. All rows from the first one on are kept, which also serves
// WriteTopTable when it falls back to page 1. -1 means too many rows for this way of loading.
int64_t CHostProcessor::GetMergedRowLimit() const
{
    int64_t rows = GetTableSetting(*this, kHostsTableId, "Rows", 0);
    if (rows == 0)
        rows = GetTableRowCount(*this, kHostsTableId);
    rows = std::max<int64_t>(rows, 1);
    const int64_t page = std::max<int64_t>(GetTableSetting(*this, kHostsTableId, "Page", 0), 1);
    // The compact form shows 12 rows whatever the row count.
    constexpr int64_t kMostRows = 1000000;
    // Dividing instead of multiplying avoids an overflow for huge settings, and it bounds the
    // product below by kMostRows.
    if (page > kMostRows / rows)
        return -1;
    return std::max<int64_t>(rows * page, 12);
}

// Reads the day files side by side in host order, so that all records of one host arrive together.
// Only one host's sums, held in m_scratch, and the rows kept are in memory at a time, however many
// hosts there are. Without a value the caller loads in the ordinary way: when too many rows are
// wanted, when the files are small, or when they turn out not to be sorted.
std::optional<CacheResult> CHostProcessor::LoadMerged(CAnalysisCache* cache)
{
    const int64_t limit = GetMergedRowLimit();
    if (limit < 0)
        return std::nullopt;
    std::vector<std::string> names;
    cache->ListDayFiles({kHostsTableId}, names, rangeFrom, rangeTo);
    const int64_t bytes = SortedRunMerge::GetStreamBytes(*cache, names);
    if (bytes >= 0 && bytes < mergedLoadFromBytes)
        return std::nullopt;
    SortedRunMerge merge(
        *cache, names, rangeFrom, rangeTo,
        [](const char* key, int32_t count) {
            return key && *key && count == 5 ? SortedRunMerge::Check::Take : SortedRunMerge::Check::Ignore;
        },
        [this] { return analyzer && analyzer->IsCancelled(); });
    SortedRunMerge::Result result = merge.Scan();
    if (result == SortedRunMerge::Result::Damaged)
        return CacheResult::Damaged();
    if (result == SortedRunMerge::Result::Cancelled)
        return CacheResult::Cancelled();
    if (!m_scratch)
        m_scratch = new (*m_arena) CHostNode();
    CHostNode& scratch = *m_scratch;
    // MergeRecord adds to what the node already holds, so the scratch node is emptied before the
    // first host and after each one. Otherwise a host without a country would take over that of
    // the host before it.
    auto reset = [&] {
        scratch.hits = scratch.visitors = scratch.bandwidth = 0;
        scratch.country[0] = scratch.country[1] = 0;
        scratch.sortValue = 0;
    };
    // The hosts kept: a heap whose front is the worst of them, in the
    // table's order (sort value, then host text).
    struct Row {
        std::string key;
        int64_t hits, visitors, bandwidth, sortValue;
        char country[2];
    };
    std::vector<Row> rows;
    const bool descending = m_descending;
    // True when the first host stands before the second in the table. Without m_descending 9 comes
    // before 5, with it 5 comes before 9. Equal values are ordered by host text, so two different
    // hosts never tie and the rows kept do not depend on the order of arrival.
    auto better = [descending](int64_t av, std::string_view ak, int64_t bv, std::string_view bk) {
        if (av != bv)
            return descending ? av < bv : av > bv;
        return ak < bk;
    };
    // The standard heap functions put the greatest element in front. With "better" in the place of
    // "less", that is the worst row, the one to give up next.
    auto heapOrder = [&](const Row& a, const Row& b) { return better(a.sortValue, a.key, b.sortValue, b.key); };
    m_mergedHosts = m_mergedCounted = 0;
    std::fill(std::begin(m_mergedTotals), std::end(m_mergedTotals), 0);
    int32_t records = 0;
    bool tooMuch = false;
    reset();
    result = merge.Merge(
        [&](const char*, const int64_t* values, int32_t, uint32_t) {
            MergeRecord(scratch, values);
            if (++records > kMemoryTestInterval) {
                // This callback cannot stop the merge itself, so it leaves a note that the next
                // one, called at the end of the host, answers with false.
                if (IsMemoryLimitExceeded())
                    tooMuch = true;
                records = 0;
            }
        },
        [&](std::string_view key) {
            ++m_mergedHosts;
            // A host without counted activity has no row and adds nothing.
            if (scratch.sortValue != -1) {
                ++m_mergedCounted;
                m_mergedTotals[0] = AddCounter(m_mergedTotals[0], scratch.hits);
                m_mergedTotals[1] = AddCounter(m_mergedTotals[1], scratch.visitors);
                m_mergedTotals[2] = AddCounter(m_mergedTotals[2], scratch.bandwidth);
                const bool full = static_cast<int64_t>(rows.size()) >= limit;
                // With 12 rows kept and the worst at 3 visitors, a host with 4 replaces it, while
                // one with 3 gets in only if its text is smaller. pop_heap moves the worst row to
                // the back, where it is overwritten, and push_heap puts the new row in its place;
                // until there are enough rows, a new one is appended instead.
                if (!full || better(scratch.sortValue, key, rows.front().sortValue, rows.front().key)) {
                    if (full)
                        std::pop_heap(rows.begin(), rows.end(), heapOrder);
                    else
                        rows.emplace_back();
                    Row& row = rows.back();
                    row.key.assign(key);
                    row.hits = scratch.hits;
                    row.visitors = scratch.visitors;
                    row.bandwidth = scratch.bandwidth;
                    row.sortValue = scratch.sortValue;
                    row.country[0] = scratch.country[0];
                    row.country[1] = scratch.country[1];
                    std::push_heap(rows.begin(), rows.end(), heapOrder);
                }
            }
            reset();
            return !tooMuch;
        });
    if (result == SortedRunMerge::Result::Unsorted)
        return std::nullopt;
    if (result == SortedRunMerge::Result::Damaged)
        return CacheResult::Damaged();
    if (result == SortedRunMerge::Result::Stopped)
        return CacheResult::Failed(kTooMuchMemoryMessage);
    // The rows come in heap order, not in table order. That does no harm: LinkPending sorts them
    // by text, and the table's sorter orders them by value.
    for (const Row& row : rows) {
        CHostNode* node = FindOrAdd(&m_whole, row.key.c_str());
        node->hits = row.hits;
        node->visitors = row.visitors;
        node->bandwidth = row.bandwidth;
        node->sortValue = row.sortValue;
        node->country[0] = row.country[0];
        node->country[1] = row.country[1];
    }
    m_mergedRows = true;
    return CacheResult::Done();
}

int32_t CHostProcessor::GetReportItemCount() const
{
    return m_hostReporting && IsTableShown(*this, kHostsTableId) ? 1 : 0;
}

// ---------------------------------------------------------------- table

std::string CHostProcessor::HostCell(CReportBuilder& b, const CHostNode& node) const
{
    if (profile) {
        const CReportDest* dest = profile->GetWebServerDest();
        // The host comes from the log: it is made text like in every other
        // host cell, since the same cell also reaches the HTML report.
        if (dest && dest->IncludeDetailedLogData)
            return b.KeepText(std::string("0;") + b.FormatItemText(node.key, true), std::string());
    }
    return b.FormatItemText(node.key, true);
}

void CHostProcessor::WriteReport(CReportBuilder* builder)
{
    if (!builder || !m_hostReporting || !IsTableShown(*this, kHostsTableId))
        return;
    // The sorters of both tables walk m_whole, which lacks the hosts loaded last until they are
    // linked.
    LinkPending();
    if (builder->IsCompactForm())
        WriteCompactTable(*builder);
    else
        WriteTopTable(*builder);
}

void CHostProcessor::WriteTopTable(CReportBuilder& b)
{
    const std::string id = kHostsTableId;
    const int64_t flags[5] = {0, 0, ValueColumn::Hits, ValueColumn::Visitors, ValueColumn::Bandwidth};
    b.BeginTable(MakeTranslatableText("Visitors"), MakeTranslatableText("Hosts"), MakeTranslatableText("Top Hosts"),
                 id, kPartTable, 5, flags);

    // One bit per sortable column, by its number: the first two columns are always in, and with
    // all three value columns shown bits 1 to 5 are set, which makes 62. A hidden column uses up
    // no number, so those after it move down by one. A negative sort number stands for
    // m_descending.
    int64_t sortable = (1 << 1) | (1 << 2);
    int sortNumber = 0;
    int n = 3;
    for (int64_t flag : {ValueColumn::Hits, ValueColumn::Visitors, ValueColumn::Bandwidth}) {
        if (!IsColumnShown(*this, id, flag))
            continue;
        sortable |= int64_t{1} << n;
        if (flag == m_sortColumn)
            sortNumber = m_descending ? -n : n;
        ++n;
    }
    b.SetSortInfo(sortable, sortNumber);

    const std::vector<std::string> widths = {"0%", "100%", "0%", "0%", "0%"};
    b.AddRow(ReportRowTitle,
             {"", MakeTranslatableText("Host"), MakeTranslatableText("Hits"), MakeTranslatableText("Visitors"),
              MakeTranslatableText("Bandwidth&nbsp;(KB)")},
             &widths, 0);

    CAnalyzerStrListSorter sorter(m_whole, false, !m_descending, true);
    int64_t counted = m_mergedCounted;
    if (!m_mergedRows)
        for (const CAnalyzerStrNode* item : sorter)
            if (item->sortValue != -1)
                ++counted;
    const int64_t itemRows = GetTableRowCount(*this, id);
    int64_t rows = GetTableSetting(*this, id, "Rows", 0);
    if (rows == 0)
        rows = itemRows;
    if (rows <= 0)
        rows = 1;
    int64_t page = GetTableSetting(*this, id, "Page", 0);
    if (page == 0)
        page = 1;
    // Page 3 of 20 rows starts at index 40 and would end at 59; with 45 hosts the minimum below
    // ends it at 44. A page below 1 or past the end falls back to page 1. With no hosts at all
    // last becomes -1, so no row is written.
    int64_t first = (page - 1) * rows;
    if (first < 0 || first > counted - 1) {
        first = 0;
        page = 1;
    }
    const int64_t last = std::min(counted - 1, first + rows - 1);
    // The page count is rounded up: 45 hosts at 20 rows give 64 / 20 = 3 pages.
    b.SetPageInfo(static_cast<int>((counted + rows - 1) / rows), static_cast<int>(page), static_cast<int>(counted),
                  static_cast<int>(rows), static_cast<int>(itemRows));

    int64_t totals[3] = {0, 0, 0};
    int64_t subtotals[3] = {0, 0, 0};
    bool allShown = true;
    int64_t r = 0;
    // r is the rank among the counted hosts, from 0; hosts marked -1 do not use up a rank. The
    // walk goes on past the page shown, because the totals need the hosts outside it too.
    for (const CAnalyzerStrNode* item : sorter) {
        if (item->sortValue == -1)
            continue;
        const auto& node = static_cast<const CHostNode&>(*item);
        totals[0] = AddCounter(totals[0], node.hits);
        totals[1] = AddCounter(totals[1], node.visitors);
        totals[2] = AddCounter(totals[2], node.bandwidth);
        if (r >= first && r <= last) {
            subtotals[0] = AddCounter(subtotals[0], node.hits);
            subtotals[1] = AddCounter(subtotals[1], node.visitors);
            subtotals[2] = AddCounter(subtotals[2], node.bandwidth);
            b.AddRow(ReportRowNext,
                     {std::to_string(r + 1), HostCell(b, node), b.FormatNumber(node.hits),
                      b.FormatNumber(node.visitors), b.FormatNumber(node.bandwidth / 1024)},
                     nullptr, 0);
        } else {
            allShown = false;
        }
        ++r;
    }
    if (m_mergedRows) {
        // The list holds only the hosts kept; the totals are of all hosts.
        std::copy(std::begin(m_mergedTotals), std::end(m_mergedTotals), std::begin(totals));
        // The hosts outside the page may not be in the list at all: with 20 rows kept of 500, the
        // loop shows every node it meets and leaves allShown true. The ranks tell that hosts are
        // missing and that a subtotal is needed.
        if (first > 0 || last < counted - 1)
            allShown = false;
    }
    if (!allShown)
        b.AddRow(ReportRowSummary,
                 {"", MakeTranslatableText("Subtotal"), b.FormatNumber(subtotals[0]), b.FormatNumber(subtotals[1]),
                  b.FormatNumber(subtotals[2] / 1024)},
                 nullptr, 0);
    // Bytes are added up first and turned into KB only here, so the total can exceed the sum of
    // the rows: three hosts of 1000 bytes each show 0, while their total of 3000 shows 2.
    b.AddRow(ReportRowSummary,
             {"", MakeTranslatableText("Total"), b.FormatNumber(totals[0]), b.FormatNumber(totals[1]),
              b.FormatNumber(totals[2] / 1024)},
             nullptr, 0);
    b.EndTable();
}

// The short form has a single value column, the one the table is sorted by, and takes no account
// of the page or row settings. If the sort column is none of the three known ones, the hosts are
// listed with empty values.
void CHostProcessor::WriteCompactTable(CReportBuilder& b)
{
    const std::string id = kHostsTableId;
    int64_t flag = ValueColumn::Visitors;
    const char* header = "Visitors";
    bool empty = false;
    if (m_sortColumn == ValueColumn::Hits) {
        flag = ValueColumn::Hits;
        header = "Hits";
    } else if (m_sortColumn == ValueColumn::Bandwidth) {
        flag = ValueColumn::Bandwidth;
        header = "Bandwidth&nbsp;(KB)";
    } else if (m_sortColumn != ValueColumn::Visitors) {
        empty = true;
    }
    const int64_t flags[3] = {0, 0, flag};
    b.BeginTable(MakeTranslatableText("Visitors"), MakeTranslatableText("Hosts"), MakeTranslatableText("Top Hosts"),
                 id, kPartTable, 3, flags);
    const std::vector<std::string> widths = {"0%", "100%", "0%"};
    b.AddRow(ReportRowTitle, {"", MakeTranslatableText("Host"), MakeTranslatableText(header)}, &widths, 0);
    CAnalyzerStrListSorter sorter(m_whole, false, !m_descending, true);
    int r = 0;
    for (const CAnalyzerStrNode* item : sorter) {
        // Without totals to add up, the walk can end after 12 rows. GetMergedRowLimit keeps at
        // least as many, so both numbers have to change together.
        if (r >= 12)
            break;
        if (item->sortValue == -1)
            continue;
        const auto& node = static_cast<const CHostNode&>(*item);
        std::string value;
        if (!empty)
            value = b.FormatNumber(flag == ValueColumn::Hits        ? node.hits
                                   : flag == ValueColumn::Bandwidth ? node.bandwidth / 1024
                                                                    : node.visitors);
        b.AddRow(ReportRowNext, {std::to_string(r + 1), b.FormatItemText(node.key, true), value}, nullptr, 0);
        ++r;
    }
    b.EndTable();
}
