#pragma once

// Hosts: hits, visits and bandwidth of every distinct host (the visitor key)
// with its two-letter country, and the number of distinct hosts, which it
// provides to General Statistics as the link "Unique IPs". Everything but the
// counting stops while host reporting is disabled.

#include "foundation/StrNode.h"
#include "processors/DataProcessor.h"
#include "processors/TextNodeIndex.h"
#include "settings/ValueColumns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CReportBuilder;

class CHostNode : public CAnalyzerStrNode {
public:
    CHostNode() = default;

    int64_t hits = 0;
    int64_t visitors = 0;
    int64_t bandwidth = 0;
    // Lower-case country code; country[0] == 0 when there is none. Always two
    // bytes, never NUL-terminated when both are used.
    char country[2] = {0, 0};
    // The key's length (without its NUL), set with the key by the processor;
    // host texts come from log lines, far shorter than its limit.
    uint32_t keySize = 0;

    bool HasCountry() const { return country[0] != 0; }
    std::string CountryText() const;
    // The code as stored in the cache: c0 * 256 + c1 (unsigned bytes), 0 without one.
    int64_t CountryValue() const;
    // Takes a stored code; a value that holds no code leaves the country as it is.
    void SetCountryValue(int64_t value);
};

class CHostProcessor final : public CDataProcessor {
public:
    CHostProcessor(bool singleList, CAnalyzerMemoryManager* arena);
    ~CHostProcessor() override;

    void Prepare() override;
    void PublishLinks() override;
    std::string GetLinkValue(const std::string& name) const override;
    void ProcessHit(PackedHitRecord hit) override;
    void ProcessPackedHit(const PackedHit& hit) override;
    unsigned GetNumberedTextFields() const override { return 1u << HitTextHost; }
    void ProcessVisit(VisitRecord& visit) override;
    CacheResult SaveToCache(CAnalysisCache* cache) override;
    void PrepareSave() override { LinkPending(); }
    CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to) override;
    int32_t GetReportItemCount() const override;
    void WriteReport(CReportBuilder* builder) override;

    static constexpr const char* kTooMuchMemoryMessage = "Too much memory is required to load the Hosts report.";

    // For tests and the link: the whole-range list and a day's list.
    const CAnalyzerStrList& GetWholeList() const
    {
        LinkPending();
        return m_whole;
    }
    const CAnalyzerStrList* GetDayList(int32_t dayStart) const
    {
        LinkPending();
        return m_days.FindList(dayStart);
    }
    int64_t GetSortColumn() const { return m_sortColumn; }
    bool IsDescending() const { return m_descending; }
    bool IsHostReporting() const { return m_hostReporting; }
    // Records merged between two memory tests of a load.
    static constexpr int32_t kMemoryTestInterval = 10000;
    // After a report load that merged the day blocks by key: the whole-range
    // list holds only the hosts the table can show; these are of all hosts.
    bool HasMergedRows() const { return m_mergedRows; }
    int64_t GetHostCount() const;

private:
    // The host is NUL-terminated at host.size().
    CHostNode* FindOrAdd(CAnalyzerStrList* list, std::string_view host);
    // The node of a numbered hit's host in the list: by the host's number
    // while the list and the numbering round stay the same, else found by
    // its text.
    CHostNode* NodeOfNumber(CAnalyzerStrList* list, const PackedHit& hit);
    // FindOrAdd for the analysis, trying the node found last first.
    CHostNode* FindOrAddRecent(CAnalyzerStrList* list, std::string_view host);
    // Adds one saved record of a host to its node.
    void MergeRecord(CHostNode& node, const int64_t* values) const;
    // The rows the table can show (page and rows, or the compact form).
    int64_t GetMergedRowLimit() const;
    // The load's result, or none when the blocks cannot be merged or are too
    // few to be worth it (load the plain way).
    std::optional<CacheResult> LoadMerged(CAnalysisCache* cache);
    CAnalyzerStrList* ListFor(int32_t time);
    void FillCountry(CHostNode& node, uint32_t address);
    void WriteTopTable(CReportBuilder& b);
    void WriteCompactTable(CReportBuilder& b);
    std::string HostCell(CReportBuilder& b, const CHostNode& node) const;

    CAnalyzerStrList m_whole;
    DayListMap m_days{true};
    // Every list's nodes by key text: a find costs one hash and, nearly
    // always, one slot and one key compare instead of string compares down a
    // sorted list of thousands of hosts. A new node waits in `pending` until
    // the list is read (saving, the report, the accessors), and is then
    // linked in key order: a sorted insert for every new host would cost
    // string compares down the list's index again. Nodes are never removed
    // before their lists go, so the entries stay valid.
    struct ListNodes {
        CAnalyzerStrList* list = nullptr;
        TextNodeIndex index;
        std::vector<CHostNode*> pending;
    };
    ListNodes& NodesOf(CAnalyzerStrList* list);
    // Links every pending node into its list. Reading a list is no change
    // of what the processor holds, hence const.
    void LinkPending() const;
    mutable std::unordered_map<const CAnalyzerStrList*, ListNodes> m_nodes;
    mutable bool m_anyPending = false;
    // The day and list the last hit or visit went to, and the nodes of the
    // list found last.
    int32_t m_currentDay = 0;
    CAnalyzerStrList* m_currentList = nullptr;
    const CAnalyzerStrList* m_nodesList = nullptr;
    ListNodes* m_listNodes = nullptr;
    // The node found last, tried first: a visit asks for the node its last
    // hit found.
    const CAnalyzerStrList* m_recentList = nullptr;
    CHostNode* m_recentNode = nullptr;
    std::size_t m_recentLength = 0;
    // The nodes of a list by host number (null: not looked up yet), valid
    // in one numbering round. Two lists are kept: around midnight a batch's
    // visits go back and forth between two days, and one memo would be
    // emptied at nearly every visit.
    struct NumberMemo {
        const CAnalyzerStrList* list = nullptr;
        uint32_t round = 0;
        std::vector<CHostNode*> byNumber;
    };
    NumberMemo m_numberMemos[2];
    int m_numberMemoUsed = 0;  // the one asked last
    // The country of the address, lower case and alias resolved; empty when
    // there is none.
    std::string LookUpCountry(uint32_t address) const;
    // Recent countries by address (direct-mapped; the first two bytes of
    // the country, 0 for none).
    struct CountryMemo {
        uint32_t address = 0;
        char country[2] = {0, 0};
        bool used = false;
    };
    static constexpr unsigned kCountryMemoBits = 13;
    std::vector<CountryMemo> m_countries;
    bool m_mergedRows = false;
    int64_t m_mergedHosts = 0;    // distinct hosts, also those without activity
    int64_t m_mergedCounted = 0;  // hosts with counted activity
    int64_t m_mergedTotals[3] = {0, 0, 0};
    CHostNode* m_scratch = nullptr;
    bool m_hostReporting = true;
    bool m_spidersAsVisitors = false;
    int64_t m_sortColumn = ValueColumn::Visitors;
    bool m_descending = false;
};
