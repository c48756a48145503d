// What a custom table shows of its items and values: the text of an item
// cell or chart label, the text of a value cell, the column names and the
// drill-down filter reference of an item. Processors never escape or format
// by themselves: every word goes through the builder's text services, and an
// item text comes back either already in the builder's form or flagged so
// that the writer passes it through FormatItemText exactly once.

#include "foundation/FileUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/TextUtils.h"
#include "processors/CustomTableKinds.h"
#include "processors/CustomTableProcessor.h"
#include "report/ReportBuilder.h"
#include "report/ReportText.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/Referrer.h"
#include "settings/TableTitles.h"

#include <cstdio>

namespace {

struct StatusName {
    int code;
    const char* name;
};

// 301 and 302 keep the names the report has always shown; 306 has none.
constexpr StatusName kStatusNames[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Permanent Redirect"},
    {302, "Temporary Redirect"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, "Unknown"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

const char* EnglishStatusName(int code)
{
    for (const StatusName& s : kStatusNames)
        if (s.code == code)
            return s.name;
    return nullptr;
}

std::string TwoDigits(int64_t n)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2lld", static_cast<long long>(n));
    return buffer;
}

bool IsSiteReferrerKind(int64_t kind)
{
    return kind == DataKind::VisitorReferringSite || kind == DataKind::ReferringSite;
}

} // namespace

std::string GetCountryDisplayName(CReportBuilder* builder, const std::string& code, const COptions* options,
                                  bool translate)
{
    if (code.empty())
        return std::string();
    if (builder && translate) {
        std::string upper = code;
        MakeUpperAscii(upper);
        std::string name = builder->TranslateKey("Domains", upper, "");
        if (!name.empty())
            return name;
    }
    return options ? options->GetDomainName(code) : std::string();
}

std::string GetStatusCodeName(CReportBuilder* builder, int code, bool translate)
{
    const char* english = EnglishStatusName(code);
    if (builder && translate) {
        std::string name = builder->TranslateKey("HTTP Status Codes", english ? std::to_string(code) : "Unknown", "");
        if (!name.empty())
            return name;
        if (english)
            return builder->TranslateKey("HTTP Errors", std::to_string(code), english);
        return builder->TranslateText("Report", "Unknown");
    }
    return english ? english : "Unknown";
}

int StatusIndexToCode(int index)
{
    if (index >= 0 && index <= 17)
        return 400 + index;
    if (index >= 18 && index <= 23)
        return 482 + index;
    if (index >= 100 && index <= 117)
        return 300 + index;
    if (index >= 118 && index <= 123)
        return 382 + index;
    return 0;
}

std::string GetWindowsErrorName(int64_t code)
{
    std::string text = GetSystemErrorText(static_cast<std::uint32_t>(code));
    return text.empty() ? std::string("Unknown") : text;
}

std::string FormatSearchEngineItem(const std::string& key, CReportBuilder* builder)
{
    if (key.empty())
        return key;
    const char mark = key[0];
    const std::string engine = key.substr(1);
    const char* pattern = nullptr;
    if (mark == '!')
        pattern = "%s Organic";
    else if (mark == '"')
        pattern = "%s Paid";
    if (!pattern)
        return engine;
    if (builder)
        return MakeTranslatableTextEx(ReplacePercentS(pattern, engine),
                                      ReplacePercentS(builder->TranslateReportText(pattern), engine));
    return ReplacePercentS(pattern, engine);
}

std::string CCustomTableProcessor::MakeTableText(const std::string& text) const
{
    return m_table && m_table->Translate ? MakeTranslatableText(text) : text;
}

std::string CCustomTableProcessor::GetValueColumnName(int64_t flag, bool longForm) const
{
    return GetValueColumnLabel(flag, m_table ? m_table->MainData : 0, longForm);
}

std::string CCustomTableProcessor::FormatValue(CReportBuilder* b, int64_t v, int slot) const
{
    switch (slot) {
    case CustomSlot::Country: {
        if (v == 1)
            return MakeTableText("Unknown");
        std::string letters;
        letters += static_cast<char>(v & 0xFF);
        letters += static_cast<char>((v >> 8) & 0xFF);
        letters = LowerAsciiCopy(letters);
        return NonBreakingBlanks(GetCountryDisplayName(b, letters, options, m_table && m_table->Translate));
    }
    case CustomSlot::TotalTimeTaken:
        return FormatDuration(v / 1000);
    case CustomSlot::TotalViewTime:
    case CustomSlot::AverageViewTime:
    case CustomSlot::TotalStayLength:
    case CustomSlot::AverageVisitLength:
        return FormatDuration(v);
    case CustomSlot::VisitorShare:
    case CustomSlot::BounceRate:
    case CustomSlot::ConversionRate:
        return b->FormatDecimal(static_cast<double>(v) / 100.0, 2) + "%";
    case CustomSlot::AverageRanking:
        return v == 0 ? std::string("-") : b->FormatDecimal(static_cast<double>(v) / 10.0, 1);
    case CustomSlot::Bandwidth:
        return b->FormatNumber(v / 1024);
    default:
        return b->FormatNumber(v);
    }
}

bool CCustomTableProcessor::UsesItemLinks(CReportBuilder* builder) const
{
    return m_perItemLinks && !(builder && builder->IsCompactForm());
}

std::string CCustomTableProcessor::GetItemText(CReportBuilder* b, int64_t kind, const std::string& key, bool forTable,
                                               bool mainSide, bool secondColumn, bool labelEmpty,
                                               bool& needsFormatting) const
{
    const bool L = UsesItemLinks(b);
    const bool F = forTable;
    const bool translate = m_table && m_table->Translate;
    const bool marker = key == kPlaceholderKey;
    auto T = [&](const std::string& text) { return MakeTableText(text); };
    // The common second step: the builder's form when links are made here.
    auto finish = [&](const std::string& name) {
        needsFormatting = !L;
        if (L && F)
            return b->FormatTitleOrText(key, name);
        return name;
    };
    std::string n;
    switch (kind) {
    case DataKind::Host:
    case DataKind::Query:
    case DataKind::UserName:
    case DataKind::Spider:
    case DataKind::VirtualDomain:
    case DataKind::Port:
    case DataKind::VisitorSearchKeyword:
        return finish(key);
    case DataKind::Country:
        if (marker)
            return finish(T("Unknown"));
        return finish(GetCountryDisplayName(b, LowerAsciiCopy(key), options, translate));
    case DataKind::State:
        if (key.size() > 2)
            return finish(key);
        return finish(options && options->GetRegionName(key) ? options->GetRegionName(key) : "");
    case DataKind::City: {
        n = key;
        const std::size_t p = key.rfind(',');
        if (p != std::string::npos) {
            const std::string country =
                GetCountryDisplayName(b, LowerAsciiCopy(TrimCopy(key.substr(p + 1))), options, translate);
            if (!country.empty()) {
                std::string rest = key.substr(0, p);
                const std::size_t q = rest.rfind(',');
                if (q == std::string::npos) {
                    n = rest + ", " + country;
                } else {
                    std::string region = TrimCopy(rest.substr(q + 1));
                    if (region.size() <= 2) {
                        const char* name = options ? options->GetRegionName(region) : nullptr;
                        region = name ? name : "";
                    }
                    if (!region.empty())
                        rest = key.substr(0, q) + ", " + region;
                    n = rest + ", " + country;
                }
            }
        }
        return finish(n);
    }
    case DataKind::Organization: {
        const std::size_t p = key.rfind(',');
        return finish(p == std::string::npos ? std::string() : key.substr(0, p));
    }
    case DataKind::TopLevelDomain: {
        if (marker)
            return finish(T("Unknown"));
        const std::string c = LowerAsciiCopy(key);
        const std::string d = TrimCopy(GetCountryDisplayName(b, c, options, translate));
        return finish(d.empty() ? "." + c : d + " (." + c + ")");
    }
    case DataKind::FileType:
        return finish(marker ? T("No Extension") : key);
    case DataKind::Browser:
    case DataKind::OperatingSystem:
    case DataKind::DeviceType:
        if (marker)
            return finish(F || labelEmpty ? T("Others") : std::string());
        if (kind == DataKind::OperatingSystem) {
            // The rule result is stored as it came ("Windows%VersionSep%7",
            // which filters match); the reader sees the system and its version.
            n = key;
            ApplyVersionSep(n, true);
            return finish(n);
        }
        return finish(kind == DataKind::DeviceType ? T(key) : key);
    case DataKind::Server:
        return finish(marker ? T("Unnamed Servers") : key);
    case DataKind::UserAgent:
    case DataKind::QueryParameterValue:
        return finish((mainSide ? m_mainRules : m_groupRules) ? T(key) : key);
    case DataKind::StatusCode:
    case DataKind::WindowsErrorCode:
        return StatusText(b, kind, key, F, mainSide, secondColumn, needsFormatting, finish);
    case DataKind::VisitorSearchEngine:
        return finish(FormatSearchEngineItem(key, translate ? b : nullptr));
    case DataKind::VisitorSearchPhrase:
        if (marker)
            return finish(F || labelEmpty ? T("Phrase Not Provided") : std::string());
        return finish(key);
    case DataKind::PageViewsPerVisitor: {
        const char* pattern = key == "0" ? "0 page views" : key == "1" ? "1 page view" : "%s page views";
        if (translate && b)
            n = MakeTranslatableTextEx(ReplacePercentS(pattern, key),
                                       ReplacePercentS(b->TranslateReportText(pattern), key));
        else
            n = ReplacePercentS(pattern, key);
        return finish(n);
    }
    case DataKind::FileName:
    case DataKind::FileNameWithQuery:
    case DataKind::Directory:
    case DataKind::VisitorEntryPage:
    case DataKind::VisitorExitPage: {
        const bool namesOnly =
            m_table && (mainSide ? m_table->MainShowFileNamesOnly : m_table->GroupShowFileNamesOnly);
        if (namesOnly)
            return finish(key);
        needsFormatting = false;
        if (!F)
            return key;
        const bool withTitle = kind == DataKind::FileName || kind == DataKind::VisitorEntryPage ||
                               kind == DataKind::VisitorExitPage;
        return b->FormatUrl(key, withTitle, false);
    }
    case DataKind::VisitorReferringUrl:
    case DataKind::ReferringUrl:
    case DataKind::VisitorReferringSite:
    case DataKind::ReferringSite: {
        if (marker) {
            needsFormatting = !L;
            if (F)
                return L ? b->FormatTitleOrText(key, T("No Referrer")) : T("No Referrer");
            return labelEmpty ? T("No Referrer") : std::string();
        }
        needsFormatting = false;
        const std::string referrer = IsSiteReferrerKind(kind) ? "http://" + key : key;
        if (!F)
            return referrer;
        return b->FormatReferrer(referrer, nullptr);
    }
    case DataKind::VisitorPath: {
        needsFormatting = false;
        if (F)
            return b->FormatClickPathText(key);
        std::string path = key;
        if (!path.empty()) {
            if (path.back() == KeyMark::PairSeparator) {
                path.back() = '\n';
                path += "...";
            } else {
                path.pop_back();
            }
        }
        std::string out;
        for (char c : path) {
            if (c == '\n')
                out += " -> ";
            else
                out += c;
        }
        return out;
    }
    case DataKind::Goal:
        needsFormatting = false;
        return F ? b->FormatText(key) : key;
    case DataKind::ActivityByDate:
    case DataKind::ActivityByHourOfDay:
    case DataKind::ActivityByDayOfWeek:
    case DataKind::ActivityByMonth:
    case DataKind::ActivityByWeek:
    case DataKind::ActivityByYear: {
        needsFormatting = true;
        const int64_t number = ParseInt64(key);
        if (kind == DataKind::ActivityByHourOfDay)
            return F ? TwoDigits(number) + ":00 - " + TwoDigits(number) + ":59" : Int64ToString(number);
        if (kind == DataKind::ActivityByDayOfWeek) {
            const int64_t w = WeekStartsMonday() ? 1 : 0;
            return b->FormatGmtTime((number + w + 3) * 86400, "%A");
        }
        // Only the calendar kinds are left here.
        const int64_t start = GetPeriodStart(number, PeriodOfKind(kind));
        if (kind == DataKind::ActivityByDate)
            return (F ? b->FormatGmtTime(start, "%a") + " " : std::string()) + b->FormatDate(start, false);
        if (kind == DataKind::ActivityByMonth)
            return b->FormatGmtTime(start, "%b %Y");
        if (kind == DataKind::ActivityByWeek)
            return b->FormatDate(start, false) + " - " + b->FormatDate(start + 518400, false);
        return b->FormatGmtTime(start, "%Y");
    }
    default:
        needsFormatting = true;
        return key;
    }
}

std::string CCustomTableProcessor::StatusText(CReportBuilder* b, int64_t kind, const std::string& key, bool F,
                                              bool mainSide, bool secondColumn, bool& needsFormatting,
                                              const std::function<std::string(const std::string&)>& finish) const
{
    const bool status = kind == DataKind::StatusCode;
    const bool translate = m_table && m_table->Translate;
    const bool twoColumns = mainSide && m_table && m_table->MainShowRequestReferrerColumn;
    if (!twoColumns) {
        const int64_t code = ParseInt64(key);
        if (status)
            return finish((key != "0" ? key + " " : std::string()) +
                          GetStatusCodeName(b, static_cast<int>(code), translate));
        return finish(key + " " + GetWindowsErrorName(code));
    }
    needsFormatting = false;
    const bool hideMain = m_table->HideMainColumn;
    if (!hideMain && !secondColumn) {
        std::string text;
        if (status) {
            const int index = key.empty() ? -1 : static_cast<unsigned char>(key[0]) - 1;
            const int code = StatusIndexToCode(index);
            text = (code != 0 ? std::to_string(code) + " " : std::string()) + GetStatusCodeName(b, code, translate);
            if (F)
                text = NonBreakingBlanks(b->FormatItemText(text, true));
        } else {
            const std::size_t lf = key.find('\n');
            text = key.substr(0, lf) + " " + GetWindowsErrorName(ParseInt64(key));
            if (F)
                text = b->FormatItemText(text, true);
        }
        return text;
    }
    std::string s = key;
    if (!hideMain) {
        if (status) {
            s = s.empty() ? s : s.substr(1);
        } else {
            const std::size_t lf = s.find('\n');
            s = lf == std::string::npos ? std::string() : s.substr(lf + 1);
        }
    }
    std::string text;
    const std::size_t r = s.find('\n');
    if (r != std::string::npos) {
        text = s.substr(0, r);
        if (F)
            text = b->FormatItemText(text, true);
        s = s.substr(r + 1);
    }
    if (F)
        return text + "<br>" + b->FormatReferrer(s, nullptr);
    if (s.empty())
        s = translate ? b->TranslateReportText("No Referrer") : std::string("No Referrer");
    return text + " / " + s;
}

std::string CCustomTableProcessor::GetItemFilter(int64_t kind, const std::string& key) const
{
    auto ref = [](int filterKind, const std::string& mask) {
        return std::to_string(filterKind) + ";" + (mask == kPlaceholderKey ? std::string("%Empty%") : mask);
    };
    const bool marker = key == kPlaceholderKey;
    switch (kind) {
    case DataKind::Host: return ref(0, key);
    case DataKind::FileName: return ref(1, key);
    case DataKind::StatusCode:
        return m_table && m_table->MainShowRequestReferrerColumn ? std::string() : ref(3, key);
    case DataKind::OperatingSystem: return ref(4, key);
    case DataKind::Browser: return ref(5, key);
    case DataKind::VisitorReferringUrl: return marker ? std::string() : ref(9, key);
    case DataKind::VisitorReferringSite: return marker ? std::string() : ref(9, "http*://" + AddSlash(key) + "*");
    case DataKind::VisitorEntryPage: return ref(10, key);
    case DataKind::VisitorExitPage: return ref(11, key);
    case DataKind::VirtualDomain: return ref(12, key);
    case DataKind::UserName: return ref(14, key);
    case DataKind::Spider: return ref(15, key);
    case DataKind::Country: return ref(17, key);
    case DataKind::State: return ref(19, key);
    case DataKind::City: {
        std::string mask = key.substr(0, std::min(key.size(), key.rfind(',')));
        // A region code of two characters after the city goes too.
        if (mask.size() >= 4 && mask[mask.size() - 4] == ',' && mask[mask.size() - 3] == ' ')
            mask.resize(mask.size() - 4);
        return ref(20, mask);
    }
    case DataKind::Organization: {
        const std::size_t p = key.rfind(',');
        return ref(21, p == std::string::npos ? std::string() : key.substr(0, p));
    }
    case DataKind::UserAgent: return ref(22, key);
    case DataKind::VisitorSearchEngine: return ref(23, key);
    case DataKind::VisitorSearchPhrase: return ref(24, key);
    case DataKind::DeviceType: return ref(25, key);
    case DataKind::Server: return ref(28, key);
    case DataKind::ReferringUrl: return marker ? std::string() : ref(2, key);
    case DataKind::ReferringSite: return marker ? std::string() : ref(2, "http*://" + AddSlash(key) + "*");
    default: return std::string();
    }
}

int CCustomTableProcessor::GetChartLabelTruncation() const
{
    switch (MainKind()) {
    case DataKind::Spider:
    case DataKind::Browser:
    case DataKind::OperatingSystem:
    case DataKind::FileType:
    case DataKind::VisitorReferringUrl:
    case DataKind::VisitorReferringSite:
    case DataKind::VisitorSearchEngine:
    case DataKind::VisitorSearchPhrase:
    case DataKind::VisitorPath:
    case DataKind::VisitorSearchKeyword:
    case DataKind::ReferringUrl:
    case DataKind::ReferringSite:
    case DataKind::DeviceType:
        return 2;
    default:
        return 0;
    }
}

std::string CCustomTableProcessor::GetItemCaption(CReportBuilder* builder) const
{
    if (m_table && m_table->iTableType == kTableTypeOrdinary && (m_dailySubTable || m_dailySubProcessor) && builder) {
        bool needs = false;
        return builder->GetItemDisplayText(GetItemText(builder, m_parentKind, m_name, false, true, false, true, needs));
    }
    return m_name;
}
