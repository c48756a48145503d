/*
 * Counts hits, page views, visitors and bandwidth, and prints them as one two-column table. Hits
 * and visits reach their counters through Stats: a day's entry in m_days, or m_total in
 * single-list mode. SaveToCache writes the day entries, and LoadFromCache adds stored records into
 * m_total, from which WriteReport takes its counters. Prepare has to run before the first hit and
 * before WriteReport, since its spider setting decides which page views count and which rows
 * appear.
 */
#include "processors/SummaryProcessor.h"

#include "processors/AnalysisCache.h"
#include "processors/ProcessorHost.h"
#include "processors/VisitRecord.h"
#include "settings/FilterMasks.h"
#include "processors/DataProcLink.h"
#include "processors/HardcodedTables.h"
#include "report/ReportBuilder.h"
#include "report/ReportText.h"
#include "settings/TableTitles.h"
#include "settings/ValueColumns.h"

#include <vector>

// The position of a counter here is its place in the stored record. AddValues reads the same
// order, so the two must change together, and a new order would misread days already saved.
void CSummaryProcessor::StatStruct::ToValues(int64_t (&values)[kCount]) const
{
    values[0] = hits;
    values[1] = spiderHits;
    values[2] = failedHits;
    values[3] = cachedHits;
    values[4] = pageViews;
    values[5] = visitors;
    values[6] = bandwidth;
    values[7] = spiderBandwidth;
}

void CSummaryProcessor::StatStruct::AddValues(const int64_t* values)
{
    hits = AddCounter(hits, values[0]);
    spiderHits = AddCounter(spiderHits, values[1]);
    failedHits = AddCounter(failedHits, values[2]);
    cachedHits = AddCounter(cachedHits, values[3]);
    pageViews = AddCounter(pageViews, values[4]);
    visitors = AddCounter(visitors, values[5]);
    bandwidth = AddCounter(bandwidth, values[6]);
    spiderBandwidth = AddCounter(spiderBandwidth, values[7]);
}

CSummaryProcessor::CSummaryProcessor(bool singleList, CAnalyzerMemoryManager* arena)
    : CDataProcessor(singleList, false, arena)
{
    m_flags = kProcessHits | kProcessVisits | kSkipSpiderVisits;
}

CSummaryProcessor::~CSummaryProcessor() = default;

void CSummaryProcessor::Prepare()
{
    m_hostReporting = HostReportingEnabled(*this);
    m_spidersAsVisitors = SpidersCountAsVisitors(*this);
    linkParticipant = m_hostReporting;
}

void CSummaryProcessor::GetRequiredLinks(std::map<std::string, void*>& names) const
{
    // Asked afresh instead of read from m_hostReporting, which holds just its default of true
    // until Prepare has run.
    if (HostReportingEnabled(*this))
        names[kUniqueIPsLink] = nullptr;
}

// Finds the counters to change for a time, creating a day's entry on first use. Single-list mode
// takes any time, even 0; otherwise 0 gives null and the callers drop the hit or visit.
CSummaryProcessor::StatStruct* CSummaryProcessor::Stats(int32_t time)
{
    if (m_singleList)
        return &m_total;
    if (time == 0)
        return nullptr;
    // Rounds down to the start of the day: 200000 / 86400 = 2, and 2 * 86400 = 172800.
    const int32_t day = time / 86400 * 86400;
    // The pointer is tested too because m_cachedDay starts at 0, which is also a real day start:
    // times 1 to 86399 give it.
    if (m_cachedStats && day == m_cachedDay)
        return m_cachedStats;
    std::unique_ptr<StatStruct>& entry = m_days[day];
    if (!entry)
        entry = std::make_unique<StatStruct>();
    m_cachedDay = day;
    m_cachedStats = entry.get();
    return m_cachedStats;
}

const CSummaryProcessor::StatStruct* CSummaryProcessor::GetDay(int32_t dayStart) const
{
    const auto it = m_days.find(dayStart);
    return it == m_days.end() ? nullptr : it->second.get();
}

// Spider hits and bytes go into the totals and again into their own counters, so WriteReport gets
// the visitor share by subtracting one from the other.
void CSummaryProcessor::CountHit(StatStruct& s, int32_t status, int64_t bytes, bool spider, int32_t hitClass) const
{
    if (!IsSuccessfulStatus(status))
        ++s.failedHits;
    if (status == 304)
        ++s.cachedHits;
    s.bandwidth = AddCounter(s.bandwidth, bytes);
    ++s.hits;
    if (spider) {
        s.spiderBandwidth = AddCounter(s.spiderBandwidth, bytes);
        ++s.spiderHits;
    }
    // A spider's page counts only while spiders count as visitors. Otherwise such a hit raises
    // hits and spiderHits by 1 and leaves pageViews alone, so WriteReport has no spider share to
    // take off.
    if (hitClass == kHitClassPage && !(spider && !m_spidersAsVisitors))
        ++s.pageViews;
}

void CSummaryProcessor::ProcessHit(PackedHitRecord hit)
{
    // A hit without a time has no day to be counted in.
    if (StatStruct* s = Stats(hit.Time()))
        CountHit(*s, hit.Status(), hit.Bytes(), hit.Spider() != 0, hit.HitClass());
}

void CSummaryProcessor::ProcessPackedHit(const PackedHit& packed)
{
    const HitFacts hit = FactsOf(packed);
    if (StatStruct* s = Stats(hit.time))
        CountHit(*s, hit.status, hit.bytes, hit.spider != 0, hit.hitClass);
}

// A visit belongs to the day it starts. One with hits at 86390 and 86410 adds a visitor to day 0,
// while its second hit is counted under day 86400.
void CSummaryProcessor::ProcessVisit(VisitRecord& visit)
{
    if (StatStruct* s = Stats(visit.firstTime))
        ++s->visitors;
}

// Each day gets its own open, block and close. The first failure ends the save, so later days are
// not written; an empty m_days writes nothing and returns Done.
CacheResult CSummaryProcessor::SaveToCache(CAnalysisCache* cache)
{
    const CAnalysisCache::KeyList keys = {kSummaryTableId};
    for (const auto& [day, stats] : m_days) {
        const uint32_t dayTime = static_cast<uint32_t>(day);
        if (!cache->OpenWriteStreamForTime(keys, day))
            return SaveFailed(cache);
        int64_t values[StatStruct::kCount];
        stats->ToValues(values);
        if (!WriteCacheRecord(cache, kRecordBlockStart, nullptr, nullptr, 0, dayTime) ||
            !WriteCacheRecord(cache, kRecordValues, "", values, StatStruct::kCount, dayTime) ||
            !WriteCacheRecord(cache, kRecordBlockEnd, nullptr, nullptr, 0, dayTime))
            return SaveFailed(cache);
        if (!cache->CloseStreams())
            return SaveFailed(cache);
    }
    return CacheResult::Done();
}

CacheResult CSummaryProcessor::LoadFromCache(CAnalysisCache* cache, time_t from, time_t to)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    // Loading again would add the same days a second time.
    if (m_loaded)
        return CacheResult::Done();
    // Set before reading, so a load that fails partway is not tried again: a second try would add
    // the streams already taken twice.
    m_loaded = true;
    // Counters of a stream are taken only when it reads to its end cleanly,
    // so a damaged stream adds nothing.
    StatStruct stream;
    // The first callback gathers value records, the last moves a finished stream into m_total. Two
    // records with 10 and 5 hits make stream.hits 15, which is then added once.
    return LoadCacheRecords(
        cache, kSummaryTableId, from, to,
        [&](const char*, const int64_t* values, int32_t count) {
            // AddValues reads eight values unchecked, so a record of another size must not reach
            // it; it is passed over and the answer stays true.
            if (count == StatStruct::kCount)
                stream.AddValues(values);
            return true;
        },
        {},
        [&] {
            int64_t add[StatStruct::kCount];
            stream.ToValues(add);
            m_total.AddValues(add);
            stream = StatStruct();
        });
}

int32_t CSummaryProcessor::GetReportItemCount() const
{
    return IsTableShown(*this, kSummaryTableId) ? 1 : 0;
}

int64_t CSummaryProcessor::RangeDays(int64_t from, int64_t to)
{
    // Counts both end days: from 0 to 604799 gives 604799 / 86400 = 6, plus 1 = 7 days.
    const int64_t days = (to - from) / 86400 + 1;
    return days < 1 ? 1 : days;
}

namespace {

std::string SizeCell(CReportBuilder& builder, int64_t bytes)
{
    return NonBreakingBlanks(builder.FormatSize(bytes));
}

} // namespace

void CSummaryProcessor::WriteReport(CReportBuilder* builder)
{
    if (!builder || !IsTableShown(*this, kSummaryTableId))
        return;
    CReportBuilder& b = *builder;
    const StatStruct& s = m_total;
    // True while spiders are kept apart from visitors. The visitor-only rows then appear, and the
    // hit and bandwidth averages per visitor leave spider traffic out.
    const bool f = !m_spidersAsVisitors;
    const int64_t days = RangeDays(rangeFrom, rangeTo);
    const bool compact = b.IsCompactForm();
    const std::string id = kSummaryTableId;
    auto shown = [&](int64_t flag) { return IsColumnShown(*this, id, flag); };

    b.BeginTable(MakeTranslatableText("General Statistics"), MakeTranslatableText("Summary"),
                 MakeTranslatableText("Summary"), id, kPartTable, 2, nullptr);

    const std::vector<std::string> widths = {"100%", "0%"};
    bool firstGroup = true;
    auto group = [&](int64_t mask, const char* title) {
        if (!shown(mask))
            return false;
        b.AddSolidRow(MakeTranslatableText(title), false);
        if (!firstGroup)
            b.ResetRowStyle();
        firstGroup = false;
        return true;
    };
    // A row: its flag shown, its condition true and, for rows that are not
    // part of the compact form, the full form.
    auto row = [&](int64_t flag, const char* label, const std::string& value, bool wide, bool full,
                   bool condition = true) {
        if (!shown(flag) || !condition || (full && compact))
            return;
        b.AddRow(ReportRowNext, {MakeTranslatableText(label), value}, wide ? &widths : nullptr, 0);
    };
    const bool notFull = true;

    if (group(SummaryRow::HitRows, "Hits")) {
        row(SummaryRow::TotalHits, "Total Hits", b.FormatNumber(s.hits), true, false);
        row(SummaryRow::VisitorHits, "Visitor Hits", b.FormatNumber(SubtractCounter(s.hits, s.spiderHits)), true, false, f);
        row(SummaryRow::SpiderHits, "Spider Hits", b.FormatNumber(s.spiderHits), true, false);
        row(SummaryRow::AverageHitsPerDay, "Average Hits per Day", b.FormatNumber(DivideCounter(s.hits, days)), false, notFull);
        // With 100 hits, 40 of them by spiders, and 20 visitors, the average is 60 / 20 = 3, or
        // 100 / 20 = 5 when spiders are visitors.
        const int64_t h = f ? SubtractCounter(s.hits, s.spiderHits) : s.hits;
        // The value strings are built before row tests its flag, so these divisions need their own
        // zero checks even for rows that stay hidden. Division by days needs none, as RangeDays
        // gives at least 1.
        row(SummaryRow::AverageHitsPerVisitor, "Average Hits per Visitor",
            s.visitors == 0 ? std::string("-")
                            : b.FormatDecimal((static_cast<double>(h) + 0.0) / static_cast<double>(s.visitors), 2),
            false, notFull);
        row(SummaryRow::CachedRequests, "Cached Requests", b.FormatNumber(s.cachedHits), false, notFull);
        row(SummaryRow::FailedRequests, "Failed Requests", b.FormatNumber(s.failedHits), false, false);
    }
    if (group(SummaryRow::PageViewRows, "Page Views")) {
        row(SummaryRow::TotalPageViews, "Total Page Views", b.FormatNumber(s.pageViews), true, false);
        row(SummaryRow::AveragePageViewsPerDay, "Average Page Views per Day", b.FormatNumber(DivideCounter(s.pageViews, days)), false, notFull);
        row(SummaryRow::AveragePageViewsPerVisitor, "Average Page Views per Visitor",
            s.visitors == 0
                ? std::string("-")
                : b.FormatDecimal((static_cast<double>(s.pageViews) + 0.0) / static_cast<double>(s.visitors), 2),
            false, notFull);
    }
    if (group(SummaryRow::VisitorRows, "Visitors")) {
        row(SummaryRow::TotalVisitors, "Total Visitors", b.FormatNumber(s.visitors), true, false);
        row(SummaryRow::AverageVisitorsPerDay, "Average Visitors per Day", b.FormatNumber(DivideCounter(s.visitors, days)), false, notFull);
        int64_t uniqueIPs = 0;
        // Tested from left to right, so a null linkMap is never read. Without a value the row is
        // left out instead of showing the initial 0.
        const bool haveIPs = m_hostReporting && linkMap && linkMap->GetValue(kUniqueIPsLink, uniqueIPs);
        row(SummaryRow::TotalUniqueIPs, "Total Unique IPs", b.FormatNumber(uniqueIPs), false, notFull, haveIPs);
    }
    if (group(SummaryRow::BandwidthRows, "Bandwidth")) {
        row(SummaryRow::TotalBandwidth, "Total Bandwidth", SizeCell(b, s.bandwidth), true, false);
        row(SummaryRow::VisitorBandwidth, "Visitor Bandwidth", SizeCell(b, SubtractCounter(s.bandwidth, s.spiderBandwidth)), false, false, f);
        row(SummaryRow::SpiderBandwidth, "Spider Bandwidth", SizeCell(b, s.spiderBandwidth), false, false);
        row(SummaryRow::AverageBandwidthPerDay, "Average Bandwidth per Day", SizeCell(b, DivideCounter(s.bandwidth, days)), false, notFull);
        row(SummaryRow::AverageBandwidthPerHit, "Average Bandwidth per Hit", s.hits == 0 ? std::string("-") : SizeCell(b, DivideCounter(s.bandwidth, s.hits)),
            false, notFull);
        const int64_t bw = f ? SubtractCounter(s.bandwidth, s.spiderBandwidth) : s.bandwidth;
        row(SummaryRow::AverageBandwidthPerVisitor, "Average Bandwidth per Visitor",
            s.visitors == 0 ? std::string("-") : SizeCell(b, DivideCounter(bw, s.visitors)), false, notFull);
    }
    b.EndTable();
}
