// What a custom table shows of its items and values: the text of an item
// cell or chart label, the text of a value cell, the column names and the
// drill-down filter reference of an item. Processors never escape or format
// by themselves: every word goes through the builder's text services, and an
// item text comes back either already in the builder's form or flagged so
// that the writer passes it through FormatItemText exactly once.

#include "foundation/FileUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/TextUtils.h"
#include "processors/CustomTableKindTable.h"
#include "processors/CustomTableKinds.h"
#include "processors/CustomTableProcessor.h"
#include "report/ReportTexts.h"
#include "report/ReportText.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/Referrer.h"
#include "settings/TableTitles.h"

#include <cstdio>

namespace {

// The names are string literals, so a pointer handed out by EnglishStatusName stays valid for the
// whole run.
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

// Gives null for a code that is not in the list, so that GetStatusCodeName can tell such a code
// from 306, which is listed under the name "Unknown".
const char* EnglishStatusName(int code)
{
    for (const StatusName& s : kStatusNames)
        if (s.code == code)
            return s.name;
    return nullptr;
}

// Pads with zeros to at least two digits through the precision: 7 gives "07" and 123 stays "123".
// The buffer is large enough for any 64-bit number with its sign.
std::string TwoDigits(int64_t n)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2lld", static_cast<long long>(n));
    return buffer;
}

} // namespace

// The translated name comes first, looked up by the upper-case code; when there is none the name
// from the options is taken with the code as it was passed in. The result is empty for an empty
// code or without options, and CityText and TopLevelDomainText use that to fall back to the code
// itself.
std::string GetCountryDisplayName(CReportTexts* texts, const std::string& code, const COptions* options,
                                  bool translate)
{
    if (code.empty())
        return std::string();
    if (texts && translate) {
        std::string upper = code;
        MakeUpperAscii(upper);
        std::string name = texts->TranslateKey("Domains", upper, "");
        if (!name.empty())
            return name;
    }
    return options ? options->GetDomainName(code) : std::string();
}

// Looks in three places when translating: a listed code is asked for by its number, first under
// "HTTP Status Codes" and then under "HTTP Errors" with the English name passed along. An unlisted
// code such as 299 is asked for as "Unknown" and ends at the general report word. Without texts or
// translation the English name is returned directly.
std::string GetStatusCodeName(CReportTexts* texts, int code, bool translate)
{
    const char* english = EnglishStatusName(code);
    if (texts && translate) {
        std::string name = texts->TranslateKey("HTTP Status Codes", english ? std::to_string(code) : "Unknown", "");
        if (!name.empty())
            return name;
        if (english)
            return texts->TranslateKey("HTTP Errors", std::to_string(code), english);
        return texts->TranslateText("Report", "Unknown");
    }
    return english ? english : "Unknown";
}

// Turns the small index kept in a status item's key back into the HTTP code. Two blocks of
// indexes, 100 apart, lead to the same codes: 4 and 104 both give 404. Zero stands for an index
// outside the ranges, and CodeTextWithRequest then leaves the number out.
int StatusIndexToCode(int index)
{
    if (index >= 0 && index <= 17)
        return 400 + index;
    // The 5xx codes follow directly after 417 in the index: 18 gives 500 and 23 gives 505.
    if (index >= 18 && index <= 23)
        return 482 + index;
    if (index >= 100 && index <= 117)
        return 300 + index;
    // 118 gives 500 and 123 gives 505, as 18 and 23 do above.
    if (index >= 118 && index <= 123)
        return 382 + index;
    return 0;
}

// The system is asked with the low 32 bits of the code, so a negative code is read as its unsigned
// counterpart.
std::string GetWindowsErrorName(int64_t code)
{
    std::string text = GetSystemErrorText(static_cast<std::uint32_t>(code));
    return text.empty() ? std::string("Unknown") : text;
}

// The first character of the key is a mark and is cut off whatever it is. "!Foo" gives "Foo
// Organic", a key starting with a double quote gives "Foo Paid", and any other mark gives the bare
// engine name. Null texts mean plain English.
std::string FormatSearchEngineItem(const std::string& key, CReportTexts* texts)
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
    // The pattern is translated before the engine is put in, so one translation of "%s Organic"
    // serves all engines. The English and the translated text are both handed on.
    if (texts)
        return MakeTranslatableTextEx(ReplacePercentS(pattern, engine),
                                      ReplacePercentS(texts->TranslateReportText(pattern), engine));
    return ReplacePercentS(pattern, engine);
}

// Marks a fixed word for translation when the table asks for it. Without a table the text comes
// back unchanged.
std::string CCustomTableProcessor::MakeTableText(const std::string& text) const
{
    return m_table && m_table->Translate ? MakeTranslatableText(text) : text;
}

std::string CCustomTableProcessor::GetValueColumnName(int64_t flag, bool longForm) const
{
    return GetValueColumnLabel(flag, m_table ? m_table->MainData : 0, longForm);
}

// Values are stored as whole numbers in the unit of their slot, and each case brings its unit to
// the one shown. A slot not named here is printed as a plain number. The number cases use b
// without a check, so it must not be null for them.
std::string CCustomTableProcessor::FormatValue(CReportTexts* b, int64_t v, int slot) const
{
    switch (slot) {
    case CustomSlot::Country: {
        // A country is packed as two letters, the first in the low byte: 17732 is 0x4544, which
        // gives 'D' (0x44), then 'E' (0x45), and after lowering "de". The value 1 cannot be such a
        // pair and marks an unknown country.
        if (v == 1)
            return MakeTableText("Unknown");
        std::string letters;
        letters += static_cast<char>(v & 0xFF);
        letters += static_cast<char>((v >> 8) & 0xFF);
        letters = LowerAsciiCopy(letters);
        return NonBreakingBlanks(GetCountryDisplayName(b, letters, options, m_table && m_table->Translate));
    }
    case CustomSlot::TotalTimeTaken:
        // Divided by 1000 before it is shown as a duration, unlike the four slots below; the
        // remainder is dropped, so 2500 counts as 2.
        return FormatDuration(v / 1000);
    case CustomSlot::TotalViewTime:
    case CustomSlot::AverageViewTime:
    case CustomSlot::TotalStayLength:
    case CustomSlot::AverageVisitLength:
        return FormatDuration(v);
    case CustomSlot::VisitorShare:
    case CustomSlot::BounceRate:
    case CustomSlot::ConversionRate:
        // Shares and rates are kept in hundredths of a percent: 1234 is shown as 12.34%.
        return b->FormatDecimal(static_cast<double>(v) / 100.0, 2) + "%";
    case CustomSlot::AverageRanking:
        // The average ranking is kept in tenths, so 35 is shown as 3.5. Zero means there is no
        // ranking and gets a dash.
        return v == 0 ? std::string("-") : b->FormatDecimal(static_cast<double>(v) / 10.0, 1);
    case CustomSlot::Bandwidth:
        // Whole division: 1535 shows as 1, and anything below 1024 as 0.
        return b->FormatNumber(v / 1024);
    default:
        return b->FormatNumber(v);
    }
}

// Compact output switches the links off even when the plan asks for them. Null texts do not count
// as compact.
bool CCustomTableProcessor::UsesItemLinks(CReportTexts* texts) const
{
    return m_plan.perItemLinks && !(texts && texts->IsCompactForm());
}

bool ItemTextCall::IsPlaceholder() const
{
    return key == kPlaceholderKey;
}

// Closes most item texts and sets the caller's formatting flag through the const call. With links,
// a table cell is formatted here together with its key, so the flag is false and the writer must
// not format it again. Without links the bare name is returned and the flag is true.
std::string ItemTextCall::Finish(const std::string& name) const
{
    needsFormatting = !links;
    if (links && forTable)
        return texts->FormatTitleOrText(key, name);
    return name;
}

// Hands the request to the text function in the row of the item's kind. needsFormatting is purely
// an output: the text functions below set it on every path, and a new one has to do the same, or
// the caller acts on a stale value.
std::string CCustomTableProcessor::GetItemText(CReportTexts* b, int64_t kind, const std::string& key, bool forTable,
                                               bool mainSide, bool secondColumn, bool labelEmpty,
                                               bool& needsFormatting) const
{
    // The values are matched by position, and several neighbours are plain bools, so a change of
    // order in the struct would go unnoticed by the compiler.
    const ItemTextCall call{b,          kind,          key, forTable, mainSide, secondColumn, labelEmpty,
                            UsesItemLinks(b), m_table && m_table->Translate, needsFormatting};
    return CustomKindOps::Of(kind).itemText(*this, call);
}

std::string CustomKindOps::KeyText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    return call.Finish(call.key);
}

// Unlike KeyText this asks for formatting even when item links are on, and the key does not pass
// through FormatTitleOrText.
std::string CustomKindOps::UnformattedText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    call.needsFormatting = true;
    return call.key;
}

// The placeholder has to be tested before the key is lowered and looked up as a country code.
std::string CustomKindOps::CountryText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    if (call.IsPlaceholder())
        return call.Finish(p.MakeTableText("Unknown"));
    return call.Finish(GetCountryDisplayName(call.texts, LowerAsciiCopy(call.key), p.options, call.translate));
}

// A key longer than two characters is taken as a name already. A shorter one is looked up as a
// region code and gives an empty text when the options do not know it.
std::string CustomKindOps::StateText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    if (call.key.size() > 2)
        return call.Finish(call.key);
    const char* name = p.options ? p.options->GetRegionName(call.key) : nullptr;
    return call.Finish(name ? name : "");
}

// Works from the right end of a key such as "Springfield, IL, US": the part after the last comma
// becomes the country name, then "IL" becomes the region name, and the city stays as it is. When
// the country has no name, or there is no comma at all, the key is shown unchanged.
std::string CustomKindOps::CityText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    const std::string& key = call.key;
    std::string n = key;
    const std::size_t at = key.rfind(',');
    if (at != std::string::npos) {
        const std::string country =
            GetCountryDisplayName(call.texts, LowerAsciiCopy(TrimCopy(key.substr(at + 1))), p.options, call.translate);
        if (!country.empty()) {
            std::string rest = key.substr(0, at);
            // rest is the front part of key, so the position q found in it is valid in key too and
            // is used for both below.
            const std::size_t q = rest.rfind(',');
            if (q == std::string::npos) {
                n = rest + ", " + country;
            } else {
                std::string region = TrimCopy(rest.substr(q + 1));
                // Up to two characters are a region code to look up; a longer part is taken as the
                // region's name.
                if (region.size() <= 2) {
                    const char* name = p.options ? p.options->GetRegionName(region) : nullptr;
                    region = name ? name : "";
                }
                // When the code has no known name, region is now empty and rest is left alone, so
                // the reader still sees the code: "Town, ZZ, US" keeps "Town, ZZ" in front of the
                // country.
                if (!region.empty())
                    rest = key.substr(0, q) + ", " + region;
                n = rest + ", " + country;
            }
        }
    }
    return call.Finish(n);
}

// Drops what follows the last comma, so "Foo, Inc, US" shows as "Foo, Inc". OrganizationMask cuts
// at the same place; the two must stay alike for the filter to fit the text shown.
std::string CustomKindOps::OrganizationText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    const std::size_t at = call.key.rfind(',');
    return call.Finish(at == std::string::npos ? std::string() : call.key.substr(0, at));
}

// With a known name the key "de" gives a text like "Germany (.de)", otherwise just ".de".
std::string CustomKindOps::TopLevelDomainText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    if (call.IsPlaceholder())
        return call.Finish(p.MakeTableText("Unknown"));
    const std::string c = LowerAsciiCopy(call.key);
    const std::string d = TrimCopy(GetCountryDisplayName(call.texts, c, p.options, call.translate));
    return call.Finish(d.empty() ? "." + c : d + " (." + c + ")");
}

std::string CustomKindOps::FileTypeText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return call.Finish(call.IsPlaceholder() ? p.MakeTableText("No Extension") : call.key);
}

// Browser, operating system and device type: "Others" for agents the rules
// did not know (no chart label unless empty labels are asked for).
std::string CustomKindOps::AgentClassText(const CCustomTableProcessor& p, const ItemTextCall& call, std::string name)
{
    // The test reads the key and not name, so the callers may rewrite the name beforehand without
    // hiding the placeholder.
    if (call.IsPlaceholder())
        return call.Finish(call.forTable || call.labelEmpty ? p.MakeTableText("Others") : std::string());
    return call.Finish(name);
}

std::string CustomKindOps::BrowserText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return AgentClassText(p, call, call.key);
}

std::string CustomKindOps::OperatingSystemText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    // The rule result is stored as it came ("Windows%VersionSep%7", which
    // filters match); the reader sees the system and its version.
    std::string name = call.key;
    ApplyVersionSep(name, true);
    return AgentClassText(p, call, std::move(name));
}

std::string CustomKindOps::DeviceTypeText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    // Device types are marked for translation, which BrowserText and OperatingSystemText do not do
    // with their names.
    return AgentClassText(p, call, p.MakeTableText(call.key));
}

std::string CustomKindOps::ServerText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return call.Finish(call.IsPlaceholder() ? p.MakeTableText("Unnamed Servers") : call.key);
}

// Results of the table's own rules may be translated; when the side in question has no rules the
// key is shown as it came.
std::string CustomKindOps::RuleResultText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return call.Finish(p.m_keys.Rules(call.mainSide) ? p.MakeTableText(call.key) : call.key);
}

std::string CustomKindOps::SearchEngineText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    // Passing null texts is how translation is switched off in FormatSearchEngineItem.
    return call.Finish(FormatSearchEngineItem(call.key, call.translate ? call.texts : nullptr));
}

std::string CustomKindOps::SearchPhraseText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    // Follows the same rule as AgentClassText: a chart label stays blank unless empty labels are
    // asked for.
    if (call.IsPlaceholder())
        return call.Finish(call.forTable || call.labelEmpty ? p.MakeTableText("Phrase Not Provided") : std::string());
    return call.Finish(call.key);
}

std::string CustomKindOps::PageViewsText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    const std::string& key = call.key;
    // Zero and one have whole phrases of their own, without a place for the number, so that a
    // translation can use the right form. The key "5" gives "5 page views".
    const char* pattern = key == "0" ? "0 page views" : key == "1" ? "1 page view" : "%s page views";
    if (call.translate && call.texts)
        return call.Finish(MakeTranslatableTextEx(ReplacePercentS(pattern, key),
                                                  ReplacePercentS(call.texts->TranslateReportText(pattern), key)));
    return call.Finish(ReplacePercentS(pattern, key));
}

// With names only, the key is ordinary text and goes through Finish. Otherwise a table cell is
// formatted here as a URL, and other uses get the raw key; in both cases the flag is false.
// PageText and UrlText differ just in withTitle.
std::string CustomKindOps::UrlOrPageText(const CCustomTableProcessor& p, const ItemTextCall& call, bool withTitle)
{
    // Main and group items have separate settings, so the side of the call decides which one
    // counts.
    const bool namesOnly =
        p.m_table && (call.mainSide ? p.m_table->MainShowFileNamesOnly : p.m_table->GroupShowFileNamesOnly);
    if (namesOnly)
        return call.Finish(call.key);
    call.needsFormatting = false;
    if (!call.forTable)
        return call.key;
    return call.texts->FormatUrl(call.key, withTitle, false);
}

std::string CustomKindOps::PageText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return UrlOrPageText(p, call, true);
}

std::string CustomKindOps::UrlText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return UrlOrPageText(p, call, false);
}

std::string CustomKindOps::ReferrerOrSiteText(const CCustomTableProcessor& p, const ItemTextCall& call, bool site)
{
    // Handled before the scheme is added below, or the placeholder would be shown as a site
    // address. With links FormatTitleOrText has formatted the table cell, hence the flag is the
    // reverse of links.
    if (call.IsPlaceholder()) {
        call.needsFormatting = !call.links;
        const std::string none = p.MakeTableText("No Referrer");
        if (call.forTable)
            return call.links ? call.texts->FormatTitleOrText(call.key, none) : none;
        return call.labelEmpty ? none : std::string();
    }
    call.needsFormatting = false;
    const std::string referrer = site ? "http://" + call.key : call.key;
    if (!call.forTable)
        return referrer;
    return call.texts->FormatReferrer(referrer, nullptr);
}

std::string CustomKindOps::ReferrerText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return ReferrerOrSiteText(p, call, false);
}

std::string CustomKindOps::SiteText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    return ReferrerOrSiteText(p, call, true);
}

// A table cell leaves the whole key to the builder. Other uses turn the line feeds between the
// steps into arrows.
std::string CustomKindOps::PathText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    call.needsFormatting = false;
    if (call.forTable)
        return call.texts->FormatClickPathText(call.key);
    std::string path = call.key;
    if (!path.empty()) {
        // A closing pair separator means that the path goes on: "A", line feed, "B" and the
        // separator give "A -> B -> ...". Any other last character is just the end of the last
        // step and is dropped, so "A" and "B" with a line feed after both give "A -> B".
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

std::string CustomKindOps::GoalText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    call.needsFormatting = false;
    return call.forTable ? call.texts->FormatText(call.key) : call.key;
}

// The key "7" gives "07:00 - 07:59" in a table and "7" on a chart, where space is short.
std::string CustomKindOps::HourText(const CCustomTableProcessor&, const ItemTextCall& call)
{
    call.needsFormatting = true;
    const int64_t hour = ParseInt64(call.key);
    return call.forTable ? TwoDigits(hour) + ":00 - " + TwoDigits(hour) + ":59" : Int64ToString(hour);
}

std::string CustomKindOps::WeekdayText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    call.needsFormatting = true;
    const int64_t w = p.WeekStartsMonday() ? 1 : 0;
    // Builds a date whose weekday is the wanted one. Day 0 of Unix time was a Thursday, so day 3
    // is a Sunday and day 4 a Monday: key 0 gives Sunday, or Monday when weeks start there. It is
    // formatted as GMT, since a local time zone could move it to the neighbouring day.
    return call.texts->FormatGmtTime((ParseInt64(call.key) + w + 3) * 86400, "%A");
}

std::string CustomKindOps::PeriodText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    call.needsFormatting = true;
    CReportTexts* b = call.texts;
    const int period = PeriodOfKind(call.kind);
    // The key is a period number, not a time; GetPeriodStart turns it into the start that the
    // cases below format.
    const int64_t start = p.GetPeriodStart(ParseInt64(call.key), period);
    switch (period) {
    case 1:
        return (call.forTable ? b->FormatGmtTime(start, "%a") + " " : std::string()) + b->FormatDate(start, false);
    case 2:
        // 518400 seconds are six days, so a week starting on the 1st is shown up to the 7th, its
        // last day.
        return b->FormatDate(start, false) + " - " + b->FormatDate(start + 518400, false);
    case 3:
        return b->FormatGmtTime(start, "%b %Y");
    default:
        return b->FormatGmtTime(start, "%Y");
    }
}

std::string CustomKindOps::CodeText(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    // The two-column layout applies to the main side; group items keep the plain code text. This
    // check also guarantees the table that CodeTextWithRequest uses without asking.
    if (call.mainSide && p.m_table && p.m_table->MainShowRequestReferrerColumn)
        return CodeTextWithRequest(p, call);
    const std::string& key = call.key;
    const int64_t code = ParseInt64(key);
    // A status key of "0" is shown by its name alone; "404" gives "404 Not Found".
    if (call.kind == DataKind::StatusCode)
        return call.Finish((key != "0" ? key + " " : std::string()) +
                           GetStatusCodeName(call.texts, static_cast<int>(code), call.translate));
    return call.Finish(key + " " + GetWindowsErrorName(code));
}

// A status or error code item of the two-column layout: the code column, or
// the request and its referrer.
std::string CustomKindOps::CodeTextWithRequest(const CCustomTableProcessor& p, const ItemTextCall& call)
{
    CReportTexts* b = call.texts;
    const bool status = call.kind == DataKind::StatusCode;
    const bool F = call.forTable;
    // The parts are formatted one by one below, because a table cell joins them with markup that a
    // second formatting would escape.
    call.needsFormatting = false;
    const bool hideMain = p.m_table->HideMainColumn;
    if (!hideMain && !call.secondColumn) {
        std::string text;
        if (status) {
            // The first byte of the key is the status index plus one: byte 5 is index 4, which is
            // code 404. The unsigned cast keeps bytes above 127 from turning negative. An empty
            // key gives -1, hence code 0 and the unknown name without a number.
            const int index = call.key.empty() ? -1 : static_cast<unsigned char>(call.key[0]) - 1;
            const int code = StatusIndexToCode(index);
            text = (code != 0 ? std::to_string(code) + " " : std::string()) +
                   GetStatusCodeName(b, code, call.translate);
            if (F)
                text = NonBreakingBlanks(b->FormatItemText(text, true));
        } else {
            // An error key begins with the code in digits, up to the first line feed. Without a
            // line feed, substr takes the whole key as the code.
            const std::size_t lf = call.key.find('\n');
            text = call.key.substr(0, lf) + " " + GetWindowsErrorName(ParseInt64(call.key));
            if (F)
                text = b->FormatItemText(text, true);
        }
        return text;
    }
    std::string s = call.key;
    // Takes the code off the front: one byte for a status, everything through the first line feed
    // for an error. With the main column hidden nothing is removed, as the key is then read as
    // request and referrer alone.
    if (!hideMain) {
        if (status) {
            s = s.empty() ? s : s.substr(1);
        } else {
            const std::size_t lf = s.find('\n');
            s = lf == std::string::npos ? std::string() : s.substr(lf + 1);
        }
    }
    std::string text;
    // What is left is the request, a line feed and the referrer. Without a line feed the whole
    // rest counts as the referrer and the request stays empty.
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
        s = call.translate ? b->TranslateReportText("No Referrer") : std::string("No Referrer");
    return text + " / " + s;
}

// Returns the filter kind and the mask joined by a semicolon, for example "5;abc", or an empty
// text when the item cannot be filtered by. The mask starts as the key, so a row without a mask
// function uses the key as it is, and a mask function may refuse by returning false.
std::string CCustomTableProcessor::GetItemFilter(int64_t kind, const std::string& key) const
{
    const CustomKindOps::Row& row = CustomKindOps::Of(kind);
    if (row.filterKind < 0)
        return std::string();
    std::string mask = key;
    if (row.filterMask && !row.filterMask(*this, key, mask))
        return std::string();
    // The mask is compared with the placeholder, not the key, so this applies to what a mask
    // function has left in it.
    return std::to_string(row.filterKind) + ";" + (mask == kPlaceholderKey ? std::string("%Empty%") : mask);
}

bool CustomKindOps::ReferrerMask(const CCustomTableProcessor&, const std::string& key, std::string&)
{
    // The mask is left as the key; an item without a referrer has no filter.
    return key != kPlaceholderKey;
}

bool CustomKindOps::SiteMask(const CCustomTableProcessor&, const std::string& key, std::string& mask)
{
    mask = "http*://" + AddSlash(key) + "*";
    return key != kPlaceholderKey;
}

bool CustomKindOps::CityMask(const CCustomTableProcessor&, const std::string& key, std::string& mask)
{
    // Without a comma rfind gives the largest value, and min turns that into the whole key.
    // "Springfield, IL, US" becomes "Springfield, IL" here and "Springfield" below, while "Paris,
    // Texas, US" stays "Paris, Texas".
    mask = key.substr(0, std::min(key.size(), key.rfind(',')));
    // A region code of two characters after the city goes too.
    if (mask.size() >= 4 && mask[mask.size() - 4] == ',' && mask[mask.size() - 3] == ' ')
        mask.resize(mask.size() - 4);
    return true;
}

bool CustomKindOps::OrganizationMask(const CCustomTableProcessor&, const std::string& key, std::string& mask)
{
    const std::size_t at = key.rfind(',');
    mask = at == std::string::npos ? std::string() : key.substr(0, at);
    return true;
}

bool CustomKindOps::StatusMask(const CCustomTableProcessor& p, const std::string&, std::string&)
{
    // In the two-column layout the key also carries the request and the referrer, so it is no
    // status code to filter by.
    return !(p.m_table && p.m_table->MainShowRequestReferrerColumn);
}

int CCustomTableProcessor::GetChartLabelTruncation() const
{
    return CustomKindOps::Of(MainKind()).labelTruncation;
}

std::string CCustomTableProcessor::GetItemCaption(CReportTexts* texts) const
{
    // In these tables m_name is an item's key, of kind m_parentKind, and has to be turned into
    // text first. It is asked for as a label, with empty labels on, so that a placeholder gets a
    // word such as "Others" instead of a blank caption.
    if (m_table && m_table->iTableType == kTableTypeOrdinary && (m_plan.dailySubTable || m_dailySubProcessor) && texts) {
        bool needs = false;
        return texts->GetItemDisplayText(GetItemText(texts, m_parentKind, m_name, false, true, false, true, needs));
    }
    return m_name;
}
