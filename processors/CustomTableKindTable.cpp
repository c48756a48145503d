/*
 * Gives each data kind a row of functions and settings that says how its key is made, remembered
 * and shown, and builds the source texts under which hit keys can be remembered. A source has to
 * hold everything the key is made from, because two hits with equal sources are given the same
 * key. Some sources are views straight into the hit, while composed ones are written into the one
 * scratch buffer of CustomTableKeys, so such a view lasts only until the next composed source is
 * built. Rows of visit-level and time kinds have no source function. Rows stand in the order of
 * DataKinds(), and a compile-time check at the end ties the two tables together.
 */
#include "processors/CustomTableKindTable.h"

#include "processors/CustomTableKeys.h"
#include "processors/CustomTableProcessor.h"
#include "processors/TextHash.h"

#include <initializer_list>

namespace {

// NUL never occurs in a field, so it separates two fields in one source.
constexpr std::string_view kFieldSeparator("\0", 1);

// Appends the pieces to the buffer.
void AppendPieces(std::string& buffer, std::initializer_list<std::string_view> pieces)
{
    // Pieces are joined as they are: the caller clears the buffer first and passes a separator
    // where one is needed. No piece may view the buffer itself, since an append can reallocate it
    // and leave the later views dangling.
    for (std::string_view piece : pieces)
        buffer.append(piece);
}

} // namespace

// The accessor is a template argument, so every text field gets its own plain function whose
// address fits the source column of a row.
template <std::string_view (PackedHitRecord::*Field)() const>
void CustomKindOps::TextSource(CustomTableKeys&, PackedHitRecord hit, bool, std::string_view& source)
{
    // Nothing is copied and the scratch buffer stays untouched; the view is good only as long as
    // the text behind the hit.
    source = (hit.*Field)();
}

// Source of a kind keyed by a number. With WithRequest set, the main side of a table that shows
// the request and referrer column needs the URL and referrer in the source too: status 404 on /a
// and on /b then gives two sources. On the group side, or with the column off, both hits share the
// source made of 404 alone.
template <auto Number, bool WithRequest>
void CustomKindOps::NumberSource(CustomTableKeys& k, PackedHitRecord hit, bool isMain, std::string_view& source)
{
    std::string& b = k.m_sourceBuffer;
    // The buffer still holds the source of an earlier hit; left in place, it would become part of
    // this one.
    b.clear();
    AppendBytesOf(b, (hit.*Number)());
    // The URL and the referrer of the request.
    if (WithRequest && isMain && k.m_table->MainShowRequestReferrerColumn)
        AppendPieces(b, {hit.Url(), kFieldSeparator, hit.Referrer()});
    // The view is taken only after the last append, as growing the string may move its bytes.
    source = b;
}

// The key depends on two fields, so neither text number alone can identify it; its row therefore
// uses no numbering and relies on this joined text.
void CustomKindOps::UrlQuerySource(CustomTableKeys& k, PackedHitRecord hit, bool, std::string_view& source)
{
    k.m_sourceBuffer.clear();
    // The separator keeps different splits apart: URL "/a" with query "bc" and URL "/ab" with
    // query "c" would otherwise both become "/abc".
    AppendPieces(k.m_sourceBuffer, {hit.Url(), kFieldSeparator, hit.Query()});
    source = k.m_sourceBuffer;
}

// The agent text alone does not settle these keys, because the hit's two spider marks count as
// well. This is the text counterpart of the AgentText numbering, where agent number 5 with marks 1
// and 0 gets index 5 * 4 + 1 * 2 + 0 = 22.
void CustomKindOps::AgentMarksSource(CustomTableKeys& k, PackedHitRecord hit, bool, std::string_view& source)
{
    // Each mark takes exactly one byte, a zero included, so the last two bytes are the marks
    // whatever the agent text is and no separator is needed.
    const char marks[2] = {static_cast<char>(hit.Spider()), static_cast<char>(hit.TrackerSpider())};
    k.m_sourceBuffer.clear();
    // The explicit length 2 matters: the array has no terminator, and a mark of 0 would end a C
    // string early.
    AppendPieces(k.m_sourceBuffer, {hit.Agent(), std::string_view(marks, 2)});
    source = k.m_sourceBuffer;
}

namespace {

using O = CustomKindOps;
using N = KeyNumbering;
using M = VisitKeyMemo;
using H = PackedHitRecord;

// Short names for the template instances, so that the rows below can hold them as ordinary
// function pointers.
constexpr auto HostSource = O::TextSource<&H::Host>;
constexpr auto UrlSource = O::TextSource<&H::Url>;
constexpr auto QuerySource = O::TextSource<&H::Query>;
constexpr auto UserSource = O::TextSource<&H::User>;
constexpr auto VHostSource = O::TextSource<&H::VHost>;
constexpr auto AgentSource = O::TextSource<&H::Agent>;
constexpr auto ReferrerSource = O::TextSource<&H::Referrer>;
constexpr auto ServerSource = O::TextSource<&H::Server>;
// One source serves the country, state, city and organization rows, as all four keys start from
// the client address.
constexpr auto AddressSource = O::NumberSource<&H::ClientIPv4, false>;
constexpr auto PortSource = O::NumberSource<&H::Port, false>;
// Unlike the address and port, the two code kinds pass true, so their source can grow by the
// request texts.
constexpr auto StatusSource = O::NumberSource<&H::Status, true>;
constexpr auto WindowsErrorSource = O::NumberSource<&H::Win32Status, true>;

} // namespace

// flag, numbered text, numbering, hit key, visit key, visit key memo, key
// source, item text, drill-down filter kind and mask, chart label shortening
constexpr std::array<CustomKindOps::Row, kDataKindCount> kCustomKindRows{{
    {DataKind::None, -1, N::None, nullptr, nullptr, M::None, nullptr, O::UnformattedText, -1, nullptr, 0},
    {DataKind::Host, HitTextHost, N::Text, O::HostKey, nullptr, M::None, HostSource, O::KeyText, 0, nullptr, 0},
    {DataKind::Country, HitTextClientAddress, N::Text, O::CountryKey, nullptr, M::None, AddressSource,
     O::CountryText, 17, nullptr, 0},
    {DataKind::State, HitTextClientAddress, N::Text, O::StateKey, nullptr, M::None, AddressSource, O::StateText,
     19, nullptr, 0},
    {DataKind::City, HitTextClientAddress, N::Text, O::CityKey, nullptr, M::None, AddressSource, O::CityText, 20,
     O::CityMask, 0},
    {DataKind::Organization, HitTextClientAddress, N::Text, O::OrganizationKey, nullptr, M::None, AddressSource,
     O::OrganizationText, 21, O::OrganizationMask, 0},
    {DataKind::FileName, HitTextUrl, N::Text, O::FileNameKey, nullptr, M::None, UrlSource, O::PageText, 1,
     nullptr, 0},
    {DataKind::FileNameWithQuery, -1, N::None, O::FileNameWithQueryKey, nullptr, M::None, O::UrlQuerySource,
     O::UrlText, -1, nullptr, 0},
    {DataKind::Query, HitTextQuery, N::Text, O::QueryKey, nullptr, M::None, QuerySource, O::KeyText, -1, nullptr,
     0},
    {DataKind::UserName, HitTextUser, N::Text, O::UserNameKey, nullptr, M::None, UserSource, O::KeyText, 14,
     nullptr, 0},
    {DataKind::Browser, HitTextAgent, N::AgentText, O::BrowserKey, nullptr, M::None, O::AgentMarksSource,
     O::BrowserText, 5, nullptr, 2},
    {DataKind::OperatingSystem, HitTextAgent, N::AgentText, O::OperatingSystemKey, nullptr, M::None,
     O::AgentMarksSource, O::OperatingSystemText, 4, nullptr, 2},
    {DataKind::Spider, HitTextAgent, N::AgentText, O::SpiderKey, nullptr, M::None, O::AgentMarksSource, O::KeyText,
     15, nullptr, 2},
    {DataKind::UserAgent, HitTextAgent, N::Text, O::UserAgentKey, nullptr, M::None, AgentSource,
     O::RuleResultText, 22, nullptr, 0},
    {DataKind::VirtualDomain, HitTextVHost, N::Text, O::VirtualDomainKey, nullptr, M::None, VHostSource,
     O::KeyText, 12, nullptr, 0},
    {DataKind::StatusCode, -1, N::Status, O::StatusCodeKey, nullptr, M::None, StatusSource, O::CodeText, 3,
     O::StatusMask, 0},
    {DataKind::FileType, HitTextUrl, N::Text, O::FileTypeKey, nullptr, M::None, UrlSource, O::FileTypeText, -1,
     nullptr, 2},
    {DataKind::Directory, HitTextUrl, N::Text, O::DirectoryKey, nullptr, M::None, UrlSource, O::UrlText, -1,
     nullptr, 0},
    {DataKind::TopLevelDomain, HitTextHost, N::Text, O::TopLevelDomainKey, nullptr, M::None, HostSource,
     O::TopLevelDomainText, -1, nullptr, 0},
    {DataKind::VisitorReferringUrl, HitTextReferrer, N::None, nullptr, O::VisitReferrerKey, M::Referrer, nullptr,
     O::ReferrerText, 9, O::ReferrerMask, 2},
    {DataKind::VisitorSearchEngine, -1, N::None, nullptr, O::VisitReferrerKey, M::SearchEngine, nullptr,
     O::SearchEngineText, 23, nullptr, 2},
    {DataKind::VisitorSearchPhrase, HitTextReferrer, N::None, nullptr, O::VisitReferrerKey, M::Referrer, nullptr,
     O::SearchPhraseText, 24, nullptr, 2},
    {DataKind::VisitorEntryPage, HitTextUrl, N::None, nullptr, O::EntryPageKey, M::FirstPage, nullptr, O::PageText,
     10, nullptr, 0},
    {DataKind::VisitorExitPage, HitTextUrl, N::None, nullptr, O::ExitPageKey, M::LastPage, nullptr, O::PageText, 11,
     nullptr, 0},
    {DataKind::PageViewsPerVisitor, -1, N::None, nullptr, O::PageViewsKey, M::None, nullptr, O::PageViewsText, -1,
     nullptr, 0},
    {DataKind::VisitorPath, -1, N::None, nullptr, O::PathKey, M::Path, nullptr, O::PathText, -1, nullptr, 2},
    {DataKind::VisitorReferringSite, HitTextReferrer, N::None, nullptr, O::VisitReferrerKey, M::Referrer, nullptr,
     O::SiteText, 9, O::SiteMask, 2},
    {DataKind::ActivityByDate, -1, N::Time, O::HitTimeKey, O::VisitTimeKey, M::None, nullptr, O::PeriodText, -1,
     nullptr, 0},
    {DataKind::ActivityByHourOfDay, -1, N::Time, O::HitTimeKey, O::VisitTimeKey, M::None, nullptr, O::HourText, -1,
     nullptr, 0},
    {DataKind::ActivityByDayOfWeek, -1, N::Time, O::HitTimeKey, O::VisitTimeKey, M::None, nullptr, O::WeekdayText,
     -1, nullptr, 0},
    {DataKind::ActivityByMonth, -1, N::Time, O::HitTimeKey, O::VisitTimeKey, M::None, nullptr, O::PeriodText, -1,
     nullptr, 0},
    {DataKind::VisitorSearchKeyword, HitTextReferrer, N::None, nullptr, O::SearchKeywordKey, M::Referrer, nullptr,
     O::KeyText, -1, nullptr, 2},
    {DataKind::ReferringUrl, HitTextReferrer, N::Text, O::ReferrerKey, nullptr, M::None, ReferrerSource,
     O::ReferrerText, 2, O::ReferrerMask, 2},
    {DataKind::ReferringSite, HitTextReferrer, N::Text, O::ReferrerKey, nullptr, M::None, ReferrerSource,
     O::SiteText, 2, O::SiteMask, 2},
    {DataKind::QueryParameterValue, HitTextQuery, N::Text, O::QueryParameterValueKey, nullptr, M::None,
     QuerySource, O::RuleResultText, -1, nullptr, 0},
    {DataKind::Goal, -1, N::None, nullptr, O::GoalKey, M::Same, nullptr, O::GoalText, -1, nullptr, 0},
    {DataKind::ActivityByWeek, -1, N::Time, O::HitTimeKey, O::VisitTimeKey, M::None, nullptr, O::PeriodText, -1,
     nullptr, 0},
    {DataKind::ActivityByYear, -1, N::Time, O::HitTimeKey, O::VisitTimeKey, M::None, nullptr, O::PeriodText, -1,
     nullptr, 0},
    {DataKind::Server, HitTextServer, N::Text, O::ServerKey, nullptr, M::None, ServerSource, O::ServerText, 28,
     nullptr, 0},
    {DataKind::WindowsErrorCode, -1, N::None, O::WindowsErrorCodeKey, nullptr, M::None, WindowsErrorSource,
     O::CodeText, -1, nullptr, 0},
    {DataKind::Port, -1, N::Port, O::PortKey, nullptr, M::None, PortSource, O::KeyText, -1, nullptr, 0},
    {DataKind::DeviceType, HitTextAgent, N::AgentText, O::DeviceTypeKey, nullptr, M::None, O::AgentMarksSource,
     O::DeviceTypeText, 25, nullptr, 2},
}};

// Apart from its flag this equals the row of DataKind::None: the key and source functions are
// null, so a caller has to test them before calling, while the item text function can still be
// called.
constexpr CustomKindOps::Row kCustomKindNoRow{-1, -1, N::None, nullptr, nullptr, M::None, nullptr,
                                              O::UnformattedText, -1, nullptr, 0};

namespace {

// Both halves of a kind's row stand at the same place, and a row numbers its
// keys as its level allows. (Which functions a row has is checked by the
// processor tests: the addresses are not constants here.)
constexpr bool RowsMatchSettings()
{
    for (std::size_t i = 0; i < kDataKindCount; ++i) {
        const CustomKindOps::Row& row = kCustomKindRows[i];
        const DataKindInfo& kind = DataKinds()[i];
        // Comparing flags place by place stops the build when a kind is inserted or moved in one
        // table only, which would otherwise pair a kind with another kind's functions.
        if (row.flag != kind.flag)
            return false;
        // Checked in both directions: a time kind without Time numbering would miss the hour
        // slots, and another kind with it would get one key for all hits of an hour.
        if ((row.numbering == KeyNumbering::Time) != (kind.level == KindLevel::Time))
            return false;
        const bool byText = row.numbering == KeyNumbering::Text || row.numbering == KeyNumbering::AgentText;
        // QuickHitKey indexes textIds with this field unchecked, so -1 would read before the
        // array. The reverse is allowed: VisitorReferringUrl names a text field but has no
        // numbering.
        if (byText && row.textField < 0)
            return false;
        // Text, agent, status and port numbers are read from a single hit, so a visit-level kind
        // cannot be numbered by them.
        if (row.numbering != KeyNumbering::None && row.numbering != KeyNumbering::Time &&
            kind.level != KindLevel::Hit)
            return false;
    }
    return true;
}
// A mismatch fails compilation instead of producing wrong keys at run time; for this, DataKinds()
// and the fields compared must stay usable in constant expressions.
static_assert(RowsMatchSettings());

} // namespace
