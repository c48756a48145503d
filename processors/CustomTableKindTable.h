#pragma once

// The custom-table processor's half of the data-kind table: for every kind,
// in the order of the settings' rows (DataKinds()), the numbered text its
// hit keys are made of, the functions that make its keys from a hit or a
// visit, the function that shows an item of it and the drill-down filter of
// an item. The processor looks a kind's row up once per key it has not met.

#include "processors/PackedHit.h"
#include "settings/DataKinds.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CCustomTableProcessor;
class CReportTexts;
class CustomTableKeys;
struct VisitRecord;

// How a hit key of a kind is numbered without the general look-up: by the
// hour (time kinds), by its one numbered text, by the agent's number with
// the spider marks, by the status code or by the port; None for the rest.
enum class KeyNumbering : uint8_t { None, Time, Text, AgentText, Status, Port };

// How the key of a visit-level kind is remembered: the same for every visit
// (goals), by the visit's referrer (its number or text), by the referrer and
// the landing state (search engines), by the numbers of the path's URLs, by
// the URL of the first or the last page view; None: not remembered.
enum class VisitKeyMemo : uint8_t { None, Same, Referrer, SearchEngine, Path, FirstPage, LastPage };

// One request for the text of an item (see CCustomTableProcessor::GetItemText).
struct ItemTextCall {
    CReportTexts* texts;
    int64_t kind;
    const std::string& key;
    bool forTable;
    bool mainSide;
    bool secondColumn;
    bool labelEmpty;
    bool links;      // the items link to their own pages
    bool translate;  // the table's texts are translated
    bool& needsFormatting;

    bool IsPlaceholder() const;
    // The common last step of most kinds: the builder's form of a cell with
    // its link when links are made here, else the text for the caller to
    // format.
    std::string Finish(const std::string& name) const;
};

// The functions of the rows; all of them are friends of the processor and
// of its keys.
struct CustomKindOps {
    // The key of a hit or a visit; multi is set when the key may pack several
    // keys. Empty: no item.
    using HitKeyFunction = std::string(CustomTableKeys& k, PackedHitRecord hit, int64_t kind, bool isMain,
                                       bool& multi);
    using VisitKeyFunction = std::string(CustomTableKeys& k, const VisitRecord& visit, int64_t kind,
                                         bool isMain, bool& multi);
    // The fields a hit key is made of, as one text.
    using KeySourceFunction = void(CustomTableKeys& k, PackedHitRecord hit, bool isMain,
                                   std::string_view& source);
    using ItemTextFunction = std::string(const CCustomTableProcessor& p, const ItemTextCall& call);
    // The mask of an item's drill-down filter; false for an item without one.
    using FilterMaskFunction = bool(const CCustomTableProcessor& p, const std::string& key, std::string& mask);

    struct Row {
        int64_t flag;
        int8_t textField;             // the numbered text the keys are made of (HitTextField), -1 none
        KeyNumbering numbering;       // of hit keys
        HitKeyFunction* hitKey;       // null for the visit-level kinds
        VisitKeyFunction* visitKey;   // null for the hit-level kinds
        VisitKeyMemo visitMemo;
        KeySourceFunction* keySource; // null when a key depends on more than the hit
        ItemTextFunction* itemText;
        int8_t filterKind;            // filter kind of the drill-down reference, -1 none
        FilterMaskFunction* filterMask; // null: the key itself
        int8_t labelTruncation;       // chart label shortening: 2 keep the start, 0 default
    };

    // The row of a kind; a row that makes no keys for a value that is no kind.
    static const Row& Of(int64_t kind);

    // Hit keys and visit keys (CustomTableKeys.cpp).
    static HitKeyFunction HostKey, CountryKey, StateKey, CityKey, OrganizationKey, FileNameKey, FileNameWithQueryKey,
        QueryKey, UserNameKey, VirtualDomainKey, StatusCodeKey, FileTypeKey, DirectoryKey, TopLevelDomainKey,
        BrowserKey, OperatingSystemKey, SpiderKey, DeviceTypeKey, UserAgentKey, ReferrerKey, QueryParameterValueKey,
        ServerKey, PortKey, WindowsErrorCodeKey, HitTimeKey;
    static VisitKeyFunction VisitReferrerKey, SearchKeywordKey, EntryPageKey, ExitPageKey, PageViewsKey, PathKey,
        GoalKey, VisitTimeKey;

    // Key sources (CustomTableKindTable.cpp): one text field of the hit; a
    // number of the hit, with the request and its referrer where the table
    // shows them; the URL and the query; the agent and the spider marks.
    template <std::string_view (PackedHitRecord::*Field)() const>
    static void TextSource(CustomTableKeys& k, PackedHitRecord hit, bool isMain, std::string_view& source);
    template <auto Number, bool WithRequest>
    static void NumberSource(CustomTableKeys& k, PackedHitRecord hit, bool isMain, std::string_view& source);
    static KeySourceFunction UrlQuerySource, AgentMarksSource;

    // Item texts and drill-down filter masks (CustomTableTexts.cpp).
    static ItemTextFunction KeyText, CountryText, StateText, CityText, OrganizationText, TopLevelDomainText,
        FileTypeText, BrowserText, OperatingSystemText, DeviceTypeText, ServerText, RuleResultText, CodeText,
        SearchEngineText, SearchPhraseText, PageViewsText, PageText, UrlText, ReferrerText, SiteText, PathText,
        GoalText, HourText, WeekdayText, PeriodText, UnformattedText;
    static FilterMaskFunction ReferrerMask, SiteMask, CityMask, OrganizationMask, StatusMask;

private:
    static std::string UrlOrPageText(const CCustomTableProcessor& p, const ItemTextCall& call, bool withTitle);
    static std::string ReferrerOrSiteText(const CCustomTableProcessor& p, const ItemTextCall& call, bool site);
    static std::string AgentClassText(const CCustomTableProcessor& p, const ItemTextCall& call, std::string name);
    static std::string CodeTextWithRequest(const CCustomTableProcessor& p, const ItemTextCall& call);
    static std::string AgentClassKey(CustomTableKeys& k, PackedHitRecord hit, const std::string& found);
    static void AppendRequestKey(CustomTableKeys& k, std::string& key, PackedHitRecord hit);
    static bool RulesCollectAll(const CustomTableKeys& k, bool isMain);
};

// The rows in the order of DataKinds() (checked where they are defined).
extern const std::array<CustomKindOps::Row, kDataKindCount> kCustomKindRows;
// The row of a value that is no kind.
extern const CustomKindOps::Row kCustomKindNoRow;

inline const CustomKindOps::Row& CustomKindOps::Of(int64_t kind)
{
    const int row = DataKindRow(kind);
    return row < 0 ? kCustomKindNoRow : kCustomKindRows[static_cast<std::size_t>(row)];
}
