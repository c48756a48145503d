#pragma once

// General Statistics: totals of hits, page views, visitors and bandwidth.
// During an analysis eight counters per day, saved as one record per day;
// for a report the days of the range added up and written as the two-column
// General Statistics table, whose "Total Unique IPs" row comes from the Hosts
// processor through the link map.

#include "processors/DataProcessor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CSummaryProcessor final : public CDataProcessor {
public:
    // The counters, in the order of the cache values.
    struct StatStruct {
        int64_t hits = 0;
        int64_t spiderHits = 0;
        int64_t failedHits = 0;
        int64_t cachedHits = 0;
        int64_t pageViews = 0;
        int64_t visitors = 0;
        int64_t bandwidth = 0;
        int64_t spiderBandwidth = 0;

        static constexpr int kCount = 8;
        void ToValues(int64_t (&values)[kCount]) const;
        void AddValues(const int64_t* values);
    };

    CSummaryProcessor(bool singleList, CAnalyzerMemoryManager* arena);
    ~CSummaryProcessor() override;

    void Prepare() override;
    void ProcessHit(PackedHitRecord hit) override;
    // The same count from the facts in the hit's block header.
    void ProcessPackedHit(const PackedHit& hit) override;
    void ProcessVisit(VisitRecord& visit) override;
    CacheResult SaveToCache(CAnalysisCache* cache) override;
    CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to) override;
    int32_t GetReportItemCount() const override;
    void WriteReport(CReportBuilder* builder) override;
    // Adds "Unique IPs" to the names while host reporting is enabled.
    void GetRequiredLinks(std::map<std::string, void*>& names) const;

    const StatStruct& GetTotals() const { return m_total; }
    // The counters of a day start, or null.
    const StatStruct* GetDay(int32_t dayStart) const;
    std::size_t GetDayCount() const { return m_days.size(); }

    // Days of the report range, at least 1: a range whose end lies before its
    // start would otherwise divide by zero or give negative averages.
    static int64_t RangeDays(int64_t from, int64_t to);

private:
    // The counters of the hit time's day (the whole range in single-list
    // mode); null for time 0 in per-day mode.
    StatStruct* Stats(int32_t time);
    void CountHit(StatStruct& s, int32_t status, int64_t bytes, bool spider, int32_t hitClass) const;

    StatStruct m_total;
    std::map<int32_t, std::unique_ptr<StatStruct>> m_days;
    int32_t m_cachedDay = 0;
    StatStruct* m_cachedStats = nullptr;
    bool m_hostReporting = true;
    bool m_spidersAsVisitors = false;
};
