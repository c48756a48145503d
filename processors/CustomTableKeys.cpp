// Item keys of the custom tables: what text a hit or a visit gives for each
// data kind, the rule tables and look-ups applied to it, the marks placed
// into keys, and the memos of keys already made.

#include "processors/CustomTableKeys.h"

#include "processors/CustomTableProcessor.h"
#include "processors/ProcessorHost.h"

#include "processors/FilterEnvironment.h"
#include "processors/VisitRecord.h"
#include "foundation/HtmlUtils.h"
#include "processors/CustomTableKindTable.h"
#include "processors/CustomTableKinds.h"
#include "processors/TextHash.h"
#include "settings/AgentRules.h"
#include "settings/Options.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"

#include <cstring>

namespace {

// Gives the processor a numbered hit's agent and its number while the hit's
// key is made.
template <typename Slot>
class AgentNumberScope {
public:
    // Saves the slot's previous contents before changing anything. A hit whose round is 0 carries
    // no numbers, so the slot then stays as it was. The address of the agent's bytes is stored
    // with the number, because AgentLookups compares that address to tell whether the number
    // belongs to the text it was given.
    AgentNumberScope(Slot& slot, const PackedHit& hit) : m_slot(slot), m_old(slot)
    {
        if (hit.textRound != 0) {
            slot.text = hit.Record().Agent().data();
            slot.round = hit.textRound;
            slot.number = hit.textIds[HitTextAgent];
        }
    }
    // Puts the previous contents back on each way out of the scope, so a number cannot be taken
    // for that of a later hit.
    ~AgentNumberScope() { m_slot = m_old; }
    AgentNumberScope(const AgentNumberScope&) = delete;
    AgentNumberScope& operator=(const AgentNumberScope&) = delete;

private:
    // The slot is held by reference, so it must outlive the scope.
    Slot& m_slot;
    Slot m_old;
};

// Log data never carries the bytes that mark keys: NUL, the pair and
// multi-key separators become the neutral byte, and a text that is nothing
// but the placeholder byte does too.
void AppendLogText(std::string& out, std::string_view text)
{
    // Bytes already in out are left alone. Callers append to keys that may hold marks placed on
    // purpose, and those must survive.
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed.
        // They would pass the test below and non-ASCII text would be wiped out.
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c <= 0x02)
            out[i] = KeyMark::Neutral;
    }
}

// The placeholder test looks at the whole text: a log field of just that one byte would otherwise
// read as a missing value. Inside a longer text the byte is harmless and stays.
std::string LogText(std::string_view text)
{
    std::string out;
    AppendLogText(out, text);
    if (out.size() == 1 && out[0] == KeyMark::Placeholder)
        out[0] = KeyMark::Neutral;
    return out;
}

// Changes ASCII letters only and does not depend on the locale, so the bytes of UTF-8 sequences
// pass through untouched.
void LowerInPlace(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void UpperInPlace(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

// ---------------------------------------------------------------- helpers

CivilDate BreakDownUtc(int64_t time)
{
    // Flooring instead of truncating keeps secs within 0 to 86399 for times before 1970 too: time
    // -1 is day -1, second 86399, hour 23.
    const int64_t days = FloorDivide(time, 86400);
    const int64_t secs = time - days * 86400;
    CivilDate d{};
    d.hour = static_cast<int>(secs / 3600);
    // Counts Sunday as 0. Day 0, 1 January 1970, was a Thursday and gives 4. The added 7 lifts the
    // negative remainder that C++ gives for days before it.
    d.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    // Moves day 0 to 1 March of year 0. With years that begin in March the leap day comes last and
    // does not shift the months before it. The calendar then repeats every 146097 days, which is
    // 400 years.
    int64_t z = days + 719468;
    const int64_t era = FloorDivide(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. Day 0 shows the steps: z 719468, era 4, doe
    // 135080, yoe 369, doy 306, mp 10, which is 1 January 1970.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0. Five months in a row from March have 153 days, which
    // lets one division find the month without a table.
    const int64_t mp = (5 * doy + 2) / 153;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the year that began the March before, so they need one
    // more.
    d.year = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // Months leave here as 0 to 11, while days count from 1. UtcDayOf and the month numbers of
    // PeriodNumber rely on that.
    d.month = static_cast<int>(m - 1);
    return d;
}

// The reverse of BreakDownUtc for the date part, with month 0 to 11 and day from 1. For 1970, 0, 1
// it uses year 1969 of the March calendar: yoe 369, doy 306, doe 135080, and the result is 0.
int64_t UtcDayOf(int64_t year, int month, int day)
{
    const int64_t y = year - (month <= 1 ? 1 : 0);
    const int64_t era = FloorDivide(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t m = month + 1;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}


// Writes the number in base 100, highest digit first, each digit stored as a byte of 10 to 109.
// That keeps the bytes clear of the low values that AppendLogText replaces. The fixed width makes
// byte order the same as number order. 20000 in five bytes is 10, 10, 12, 10, 10. Digits that do
// not fit the length are dropped from the top.
std::string FormatTimeKey(int64_t number, int length)
{
    // A negative length would become a huge size after the cast, so it counts as 0 and gives an
    // empty key.
    std::string key(static_cast<std::size_t>(length > 0 ? length : 0), static_cast<char>(10));
    uint64_t n = number > 0 ? static_cast<uint64_t>(number) : 0;
    for (int i = length - 1; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = static_cast<char>(10 + n % 100);
        n /= 100;
    }
    return key;
}

// Reverses FormatTimeKey and gives -1 for text that cannot be such a key. Since that function
// writes negative numbers as 0, -1 never clashes with a number read from a key.
int64_t ReadTimeKey(std::string_view key)
{
    // Nine base-100 digits stay below 10 to the power of 18, which fits in an int64_t; ten could
    // overflow.
    if (key.empty() || key.size() > 9)
        return -1;
    int64_t n = 0;
    for (char c : key) {
        const int digit = static_cast<unsigned char>(c) - 10;
        if (digit < 0 || digit > 99)
            return -1;
        n = n * 100 + digit;
    }
    return n;
}

// Packs the codes into a gapless range: 400 to 417 become 100 to 117, 500 to 505 become 118 to
// 123, and all others share 124. StatusCodeKey needs the result plus one to fit in a single byte.
int GetStatusCodeIndex(int32_t status)
{
    if (status >= 400 && status <= 417)
        return status - 300;
    if (status >= 500 && status <= 505)
        return status - 382;
    return 124;
}

// Finds the name without regard to case but returns the value in its original case and without
// decoding it. The first match wins. A missing parameter and one with an empty value both give an
// empty string. The query is expected without its leading question mark.
std::string GetQueryParameterValue(std::string_view query, std::string_view name)
{
    if (name.empty() || name.size() > 2040 || query.size() > 2048)
        return std::string();
    // The ampersand in front lets the first parameter match like the others, and keeps "id" from
    // matching inside "uid".
    std::string haystack = "&";
    haystack.append(query);
    LowerInPlace(haystack);
    std::string needle = "&";
    // For query "a=1&ID=42" and name "id", the text "&id=" is found at 4 in the lowered copy. The
    // value then begins at 4 + 4 - 1 = 7 in the query itself, which is the 4 of "42".
    needle.append(name);
    needle += '=';
    LowerInPlace(needle);
    const std::size_t at = haystack.find(needle);
    if (at == std::string::npos)
        return std::string();
    // haystack is query with one byte in front.
    const std::size_t begin = at + needle.size() - 1;
    // The end is sought in the query itself, not in the lowered copy. A value that runs to the end
    // of the query needs no closing mark.
    std::size_t end = begin;
    while (end < query.size() && query[end] != '&' && query[end] != '#' && query[end] != '?')
        ++end;
    return std::string(query.substr(begin, end - begin));
}

// Keeps the last slash, so "/a/b.html?x=/y" gives "/a/". A URL without a slash in its path has no
// directory and gives an empty string.
std::string GetUrlDirectory(std::string_view url)
{
    // The query and fragment go first, since a slash inside them would otherwise be taken for the
    // end of the directory.
    const std::size_t stop = url.find_first_of("?#");
    const std::string_view path = url.substr(0, stop);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    return std::string(path.substr(0, slash + 1));
}

// ---------------------------------------------------------------- keys

CustomTableKeys::CustomTableKeys(const CDataProcessor& owner, const CCustomReportTable* const& table,
                                 const CustomTablePlan& plan, CustomTableItemStore& items,
                                 CAnalyzerMemoryManager& arena)
    : m_owner(owner), m_table(table), m_plan(plan), m_items(items), m_arena(arena)
{
}

CustomTableKeys::~CustomTableKeys() = default;

// Fresh memos also forget their rounds and hour slots. The results kept for the last agent,
// address and period are not part of this and stay.
void CustomTableKeys::ClearMemos()
{
    for (KeyMemo& memo : m_hitMemo)
        memo = KeyMemo{};
    for (KeyMemo& memo : m_visitMemo)
        memo = KeyMemo{};
    // The rounds of these lists can stay as they are, because EngineStateKey refills an empty list
    // with unknown entries whatever the round.
    for (std::vector<EngineKeys>& keys : m_engineKeys)
        keys.clear();
}

// Null without an analyzer. The callers test for it and fall back to the options or to an empty
// result.
FilterEnvironment* CustomTableKeys::Env() const
{
    return m_owner.analyzer ? &m_owner.analyzer->GetEnvironment() : nullptr;
}

// A profile decides alone and the options count only without one. With neither, weeks start on
// Sunday.
bool CustomTableKeys::WeekStartsMonday() const
{
    if (m_owner.profile)
        return m_owner.profile->IsWeekStartMonday();
    return m_owner.options && m_owner.options->WeekStartsMonday;
}

// Turns a time into a running number for its period: months for kind 3, years for kind 4, weeks
// for kind 2 and days since 1970 for the rest. The last answer is kept by day and kind, which is
// enough because all of these stay the same within one UTC day.
int64_t CustomTableKeys::PeriodNumber(int64_t time, int kind)
{
    const int64_t day = FloorDivide(time, 86400);
    if (day == m_cacheDay && kind == m_cacheKind)
        return m_cachePeriod;
    int64_t number = day;
    if (kind == 2) {
        const int m = WeekStartsMonday() ? 1 : 0;
        // The 4 aligns the division with the weekday of day 0, a Thursday. With Monday weeks,
        // Sunday 4 January 1970 is day 3 and gives 6 / 7 = 0, and the Monday after it gives 7 / 7
        // = 1. With Sunday weeks, day 3 already gives 1.
        number = FloorDivide(day - m + 4, 7);
    } else if (kind == 3) {
        const CivilDate d = BreakDownUtc(time);
        // Months count from 0 here, so January 2024 is 24288, and dividing by 12 gives back both
        // the year and the month.
        number = d.year * 12 + d.month;
    } else if (kind == 4) {
        number = BreakDownUtc(time).year;
    }
    m_cacheDay = day;
    m_cacheKind = kind;
    m_cachePeriod = number;
    return number;
}

// Packs the first two letters of the country code into a number, first letter in the low byte:
// "US" is 85 + 256 * 83 = 21333. A one-letter code gives just that byte and a missing code gives
// 1.
int64_t CustomTableKeys::CountryValue(uint32_t address)
{
    GeoLookup(address);
    std::string code;
    if (!CountryCodeOf(m_geoCountry, code) || code.size() < 2)
        return code.size() == 1 ? static_cast<unsigned char>(code[0]) : 1;
    return static_cast<unsigned char>(code[0]) + 256 * static_cast<int64_t>(static_cast<unsigned char>(code[1]));
}

// ---------------------------------------------------------------- look-ups

void CustomTableKeys::AgentLookups(std::string_view agent)
{
    // Compares by content, so a repeated agent at another address still reuses the results. The
    // flag is needed because an empty first agent would equal the empty text kept at the start.
    if (m_agentValid && agent == m_lastAgent)
        return;
    // Kept as a copy, since the view points into text that this object does not own.
    m_lastAgent.assign(agent);
    m_agentValid = true;
    // Cleared before the early returns below, so that nothing found for the previous agent can be
    // read as belonging to this one.
    m_agentSpider.clear();
    m_agentOs.clear();
    m_agentDevice.clear();
    m_agentBrowser.clear();
    FilterEnvironment* env = Env();
    if (!env)
        return;
    // Just the rule sets that the table's two sides need are searched. A field left empty here may
    // mean that nobody asked for it, not that no rule matched.
    const int64_t main = m_table ? m_table->MainData : 0;
    const int64_t group = m_table ? m_table->GroupData : 0;
    auto wants = [&](int64_t kind) { return main == kind || group == kind; };
    // The number is used only when the text is the very one that AgentNumberScope registered,
    // judged by address. Any other text gets a default number, as a wrong one would fetch another
    // agent's result.
    const NumberedAgent n = agent.data() == m_numberedAgent.text ? m_numberedAgent : NumberedAgent();
    // Spider rules run first and end the search when they match: the key functions for operating
    // system, device and browser give no key for a spider anyway.
    m_agentSpider = env->LookupNumberedAgent(FilterEnvironment::SpiderRules, agent, n.round, n.number);
    if (!m_agentSpider.empty())
        return;
    if (wants(DataKind::OperatingSystem))
        m_agentOs = env->LookupNumberedAgent(FilterEnvironment::OperatingSystemRules, agent, n.round, n.number);
    if (wants(DataKind::DeviceType))
        m_agentDevice = env->LookupNumberedAgent(FilterEnvironment::DeviceTypeRules, agent, n.round, n.number);
    // The spider kind needs the browser as well, because SpiderKey builds the names of prefetchers
    // from it.
    if (wants(DataKind::Browser) || wants(DataKind::Spider))
        m_agentBrowser = env->LookupNumberedAgent(FilterEnvironment::BrowserRules, agent, n.round, n.number);
}

// Fills the four m_geo fields for an address and keeps them until another address comes. The key
// functions call this first and then read the fields.
void CustomTableKeys::GeoLookup(uint32_t address)
{
    if (m_geoValid && address == m_lastAddress)
        return;
    m_lastAddress = address;
    // The flag makes the first address count as new whatever its value.
    m_geoValid = true;
    FilterEnvironment::Place place;
    if (FilterEnvironment* env = Env())
        env->LookupPlace(address, place);
    // Cleaned here once, so the key functions can join these texts without cleaning them again.
    m_geoCountry = LogText(place.countryCode);
    m_geoRegion = LogText(place.region);
    m_geoCity = LogText(place.city);
    m_geoOrganization = LogText(place.organization);
}

// Lowers the code for the alias look-up and raises the result, so spellings that differ in case
// end in one key. Aliases come from the environment, or from the options when there is none.
// Returns false when no code is left, and code is then empty.
bool CustomTableKeys::CountryCodeOf(const std::string& geoCountry, std::string& code)
{
    code = geoCountry;
    LowerInPlace(code);
    if (!code.empty()) {
        if (FilterEnvironment* env = Env())
            code = env->ResolveCountryAlias(code);
        else if (m_owner.options)
            m_owner.options->ResolveCountryAlias(code);
    }
    UpperInPlace(code);
    return !code.empty();
}

// Without a rule table the text is its own key; with one, the look-up's result takes its place.
// Callers clean log text first, so the rules see the same text that would be shown.
std::string CustomTableKeys::ApplyItemRules(std::string_view text, bool isMain)
{
    CAgentRuleTable* rules = isMain ? m_mainRules.get() : m_groupRules.get();
    if (!rules)
        return std::string(text);
    return rules->Lookup(text);
}

// Overwrites out in all cases. Without an environment the options do the stripping, and with
// neither the referrer is passed on whole.
void CustomTableKeys::StripReferrer(std::string_view referrer, std::string& out)
{
    if (FilterEnvironment* env = Env()) {
        env->StripReferrer(referrer, out);
        return;
    }
    out.assign(referrer);
    if (m_owner.options)
        m_owner.options->StripQueryAndFragment(out);
}

// The last guard against marks in finished keys, run by GetHitKey and GetVisitKey after the key
// function. Multi-key separators stay only when the key function said through multi that it joins
// several keys.
void CustomTableKeys::SanitizeKey(std::string& key, bool multi) const
{
    if (key.size() < 2)
        return;
    // The last byte is left alone on purpose: WalkVisitPages ends a cut path with a pair
    // separator, and that mark must get through. One-byte keys are skipped above for the same
    // reason of keeping a lone mark whole.
    for (std::size_t i = 0; i + 1 < key.size(); ++i) {
        if (key[i] == KeyMark::PairSeparator || (key[i] == KeyMark::MultiSeparator && !multi))
            key[i] = KeyMark::Neutral;
    }
}

// ---------------------------------------------------------------- hit keys

std::string CustomTableKeys::MakeTimeKey(int64_t time, int64_t kind)
{
    // The week start matters here just for the weekday key; PeriodNumber asks for it again for
    // weeks.
    const bool monday = WeekStartsMonday();
    const int m = monday ? 1 : 0;
    if (kind == DataKind::ActivityByHourOfDay)
        return FormatTimeKey(BreakDownUtc(time).hour, 1);
    // Turns the weekday so that the first day of the week is 0. With Monday weeks a Sunday becomes
    // (0 - 1 + 7) % 7 = 6.
    if (kind == DataKind::ActivityByDayOfWeek)
        return FormatTimeKey((BreakDownUtc(time).weekday - m + 7) % 7, 1);
    const int period = PeriodOfKind(kind);
    // A kind that is no time period gets no key.
    if (period == 0)
        return std::string();
    // Months and years take three bytes, dates and weeks five.
    return FormatTimeKey(PeriodNumber(time, period), period >= 3 ? 3 : 5);
}

std::string CustomTableKeys::GetReferrerKey(PackedHitRecord hit, int64_t kind, bool isMain)
{
    // An empty result means no key for this hit, while the placeholder stands for a referrer that
    // is missing but shown. The tests go from missing to own domain to real referrer, and the
    // later steps rely on the earlier ones having returned.
    const CCustomReportTable& t = *m_table;
    const bool showMissing = isMain ? t.MainShowMissingReferrers : t.GroupShowMissingReferrers;
    // The general option or the setting of the table's own side is enough to show internal
    // referrers.
    const bool alwaysInternal = (m_owner.options && m_owner.options->AlwaysShowInternalReferrers) ||
                                (isMain ? t.MainAlwaysShowInternalReferrers : t.GroupAlwaysShowInternalReferrers);
    const std::string_view referrer = hit.Referrer();
    std::string host = GetUrlHost(referrer);
    LowerInPlace(host);
    if (host.empty() && !showMissing)
        return std::string();
    // A referrer from the site's own domain counts as missing: the placeholder if missing ones are
    // shown, no key otherwise. The host was lowered above, so m_ownDomain has to be in lower case
    // to match.
    if (!alwaysInternal && !host.empty() && host == m_ownDomain)
        return showMissing ? std::string(kPlaceholderKey) : std::string();
    if (kind == DataKind::ReferringSite) {
        // An empty host gets this far only when missing referrers are shown.
        if (host.empty())
            return std::string(kPlaceholderKey);
        return ApplyItemRules(LogText(host), isMain);
    }
    // m_referrerBuffer is scratch space shared with AppendRequestKey and the visit keys, so its
    // contents last only until the next of these calls.
    StripReferrer(referrer, m_referrerBuffer);
    if (m_referrerBuffer.empty())
        return std::string(kPlaceholderKey);
    return ApplyItemRules(LogText(m_referrerBuffer), isMain);
}

// Makes the key from scratch through the function that the kind table names; HitKeyOf calls this
// when no memo has the answer. A kind without a hit function gives an empty key. The function sets
// multi, so cleaning has to come after it.
std::string CustomTableKeys::GetHitKey(PackedHitRecord hit, int64_t kind, bool isMain)
{
    bool multi = false;
    CustomKindOps::HitKeyFunction* const make = CustomKindOps::Of(kind).hitKey;
    std::string key = make ? make(*this, hit, kind, isMain, multi) : std::string();
    SanitizeKey(key, multi);
    return key;
}

// The usual order for plain log fields: clean the text, then apply the rules of the table's side.
std::string CustomKindOps::HostKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    return k.ApplyItemRules(LogText(hit.Host()), isMain);
}

// An unknown country still gets a row through the placeholder, whereas an unknown state, city or
// organization gives no key.
std::string CustomKindOps::CountryKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    k.GeoLookup(hit.ClientIPv4());
    std::string code;
    return k.CountryCodeOf(k.m_geoCountry, code) ? code : std::string(kPlaceholderKey);
}

std::string CustomKindOps::StateKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    k.GeoLookup(hit.ClientIPv4());
    return k.m_geoRegion;
}

// Joins city, region and country code, as in "Austin, Texas, US". Without a region it is "Austin,
// US". Without a country code the city stands alone, even if a region is known.
std::string CustomKindOps::CityKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    k.GeoLookup(hit.ClientIPv4());
    if (k.m_geoCity.empty())
        return std::string();
    std::string code;
    if (!k.CountryCodeOf(k.m_geoCountry, code))
        return k.m_geoCity;
    std::string key = k.m_geoCity + ", ";
    if (!k.m_geoRegion.empty())
        key += k.m_geoRegion + ", ";
    key += code;
    return key;
}

std::string CustomKindOps::OrganizationKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain,
                                           bool&)
{
    k.GeoLookup(hit.ClientIPv4());
    if (k.m_geoOrganization.empty())
        return std::string();
    std::string code;
    // The country is filled in only for the main side and when the country slot is on. The comma
    // and space are added in either case, so the key keeps the same shape with an empty code.
    if (k.m_plan.slots[CustomSlot::Country].on && isMain)
        k.CountryCodeOf(k.m_geoCountry, code);
    return k.m_geoOrganization + ", " + code;
}

std::string CustomKindOps::FileNameKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    return k.ApplyItemRules(LogText(hit.Url()), isMain);
}

// Joins URL and query into one text before the rules see it. The question mark is added between
// two cleaned parts, and without a query the URL is used as it stands.
std::string CustomKindOps::FileNameWithQueryKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain,
                                                bool&)
{
    const std::string_view url = hit.Url();
    const std::string_view query = hit.Query();
    std::string text;
    if (!query.empty()) {
        // Cuts a query that the URL itself may carry, so it does not appear twice: "/a?x" with
        // query "y=1" gives "/a?y=1".
        AppendLogText(text, url.substr(0, url.find('?')));
        text += '?';
        AppendLogText(text, query);
    } else {
        AppendLogText(text, url);
    }
    return k.ApplyItemRules(text, isMain);
}

std::string CustomKindOps::QueryKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    return k.ApplyItemRules(LogText(hit.Query()), isMain);
}

std::string CustomKindOps::UserNameKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    return k.ApplyItemRules(LogText(hit.User()), isMain);
}

std::string CustomKindOps::VirtualDomainKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain,
                                            bool&)
{
    // Hits without a virtual host are dropped before the rules can turn the empty text into
    // something else.
    if (hit.VHost().empty())
        return std::string();
    std::string text = LogText(hit.VHost());
    LowerInPlace(text);
    return k.ApplyItemRules(text, isMain);
}

std::string CustomKindOps::StatusCodeKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    const CCustomReportTable& t = *k.m_table;
    // With the request and referrer column on, the key has to tell apart each combination of code,
    // URL and referrer. Otherwise the number as text is enough, such as "404".
    if (!(isMain && t.MainShowRequestReferrerColumn))
        return std::to_string(hit.Status());
    std::string key;
    // One byte for the code, 105 for status 404. The index runs from 100 to 124, so the byte is
    // 101 to 125 and needs no separator after it. A hidden main column leaves it out, and hits
    // with different codes then share a key.
    if (!t.HideMainColumn)
        key += static_cast<char>(GetStatusCodeIndex(hit.Status()) + 1);
    AppendRequestKey(k, key, hit);
    return key;
}

std::string CustomKindOps::WindowsErrorCodeKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain,
                                               bool&)
{
    const CCustomReportTable& t = *k.m_table;
    const int32_t code = hit.Win32Status();
    // Code 0 gives no key, so hits without an error stay out of the table.
    if (code == 0)
        return std::string();
    if (!(isMain && t.MainShowRequestReferrerColumn))
        return std::to_string(code);
    std::string key;
    // Unlike the status byte, this number varies in length, so a line mark has to divide it from
    // the URL.
    if (!t.HideMainColumn) {
        key = std::to_string(code);
        key += KeyMark::Line;
    }
    AppendRequestKey(k, key, hit);
    return key;
}

std::string CustomKindOps::FileTypeKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    std::string ext = GetUrlExtension(hit.Url());
    // An extension of "/" is replaced by that of the profile's index file. Without a profile it
    // becomes empty and ends as the placeholder.
    if (ext == "/")
        ext = k.m_owner.profile ? GetUrlExtension(k.m_owner.profile->IndexFile) : std::string();
    LowerInPlace(ext);
    return ext.empty() ? std::string(kPlaceholderKey) : LogText(ext);
}

std::string CustomKindOps::DirectoryKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    const std::string dir = GetUrlDirectory(hit.Url());
    return dir.empty() ? std::string() : k.ApplyItemRules(LogText(dir), isMain);
}

// Gives the last label of the host name in lower case, so "mail.test.ORG" gives "org". IPv4 texts
// and names without a dot give the placeholder.
std::string CustomKindOps::TopLevelDomainKey(CustomTableKeys&, PackedHitRecord hit, int64_t, bool, bool&)
{
    const std::string_view host = hit.Host();
    bool placeholder = IsIPv4MaskText(host) || host.find('.') == std::string_view::npos;
    if (!placeholder) {
        // Reads back from the end to the last dot. A digit in that label rules the host out as a
        // name.
        for (std::size_t i = host.size(); i-- > 0;) {
            if (host[i] == '.')
                break;
            if (host[i] >= '0' && host[i] <= '9') {
                placeholder = true;
                break;
            }
        }
    }
    // A host whose only dot comes first is refused as well. One that ends with a dot leaves an
    // empty label, which the last line turns into the placeholder.
    const std::size_t dot = host.rfind('.');
    if (placeholder || dot == 0 || dot == std::string_view::npos)
        return std::string(kPlaceholderKey);
    std::string key = LogText(host.substr(dot + 1));
    LowerInPlace(key);
    return key.empty() ? std::string(kPlaceholderKey) : key;
}

// Operating system and device type: what the agent rules found, the
// placeholder when they found nothing; no key for a spider.
std::string CustomKindOps::AgentClassKey(CustomTableKeys& k, PackedHitRecord hit, const std::string& found)
{
    // Either sign is enough: a spider rule that matched the agent, or the mark on the hit.
    // HitKeyNumber adds the hit's marks to the agent's number because of tests like this one.
    if (!k.m_agentSpider.empty() || hit.Spider() != 0)
        return std::string();
    return found.empty() ? std::string(kPlaceholderKey) : LogText(found);
}

std::string CustomKindOps::OperatingSystemKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    // Has to run before the call below, since it fills the field that is passed on.
    k.AgentLookups(hit.Agent());
    return AgentClassKey(k, hit, k.m_agentOs);
}

std::string CustomKindOps::DeviceTypeKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    k.AgentLookups(hit.Agent());
    return AgentClassKey(k, hit, k.m_agentDevice);
}

std::string CustomKindOps::BrowserKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    const std::string_view agent = hit.Agent();
    k.AgentLookups(agent);
    if (!k.m_agentSpider.empty() || hit.Spider() != 0)
        return std::string();
    // An agent that no browser rule knows is listed under its own full text, so unknown browsers
    // stay apart from each other.
    if (k.m_agentBrowser.empty())
        return agent.empty() ? std::string(kPlaceholderKey) : LogText(agent);
    const CCustomReportTable& t = *k.m_table;
    // Whether versions show is set separately for each side, and both sides can read the same
    // m_agentBrowser, so the name is changed in a copy.
    const bool versions = isMain ? t.MainShowBrowserVersions : t.GroupShowBrowserVersions;
    std::string name = k.m_agentBrowser;
    if (FilterEnvironment* env = k.Env())
        name = env->ApplyVersionSep(name, versions);
    return LogText(name);
}

std::string CustomKindOps::SpiderKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool, bool&)
{
    k.AgentLookups(hit.Agent());
    if (!k.m_agentSpider.empty())
        return LogText(k.m_agentSpider);
    // No spider rule matched, but the hit carries both marks. Such a hit is named after the
    // browser in its agent, and without an environment it gets no key.
    if (hit.Spider() != 0 && hit.TrackerSpider()) {
        if (FilterEnvironment* env = k.Env())
            return LogText(env->MakePrefetcherName(k.m_agentBrowser));
    }
    return std::string();
}

std::string CustomKindOps::UserAgentKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain,
                                        bool& multi)
{
    // Rules that collect all matches can answer with several keys in one text, and their
    // separators must survive SanitizeKey.
    multi = RulesCollectAll(k, isMain);
    return k.ApplyItemRules(LogText(hit.Agent()), isMain);
}

std::string CustomKindOps::ReferrerKey(CustomTableKeys& k, PackedHitRecord hit, int64_t kind, bool isMain,
                                       bool&)
{
    return k.GetReferrerKey(hit, kind, isMain);
}

std::string CustomKindOps::QueryParameterValueKey(CustomTableKeys& k, PackedHitRecord hit, int64_t,
                                                  bool isMain, bool& multi)
{
    const std::string_view query = hit.Query();
    if (query.empty())
        return std::string();
    const CCustomReportTable& t = *k.m_table;
    // Each side has its own parameter name. A missing parameter and an empty value both end
    // without a key.
    const std::string value = GetQueryParameterValue(query, isMain ? t.MainParameterName : t.GroupParameterName);
    if (value.empty())
        return std::string();
    multi = RulesCollectAll(k, isMain);
    return k.ApplyItemRules(LogText(value), isMain);
}

std::string CustomKindOps::ServerKey(CustomTableKeys& k, PackedHitRecord hit, int64_t, bool isMain, bool&)
{
    std::string key = k.ApplyItemRules(LogText(hit.Server()), isMain);
    // Tested after the rules, so a result that they leave empty also becomes the placeholder.
    return key.empty() ? std::string(kPlaceholderKey) : key;
}

std::string CustomKindOps::PortKey(CustomTableKeys&, PackedHitRecord hit, int64_t, bool, bool&)
{
    return std::to_string(hit.Port());
}

std::string CustomKindOps::HitTimeKey(CustomTableKeys& k, PackedHitRecord hit, int64_t kind, bool, bool&)
{
    return k.MakeTimeKey(hit.Time(), kind);
}

// Appends URL, line mark and stripped referrer to whatever the key already holds. Both log texts
// are cleaned, so they bring in none of the low bytes that mark keys.
void CustomKindOps::AppendRequestKey(CustomTableKeys& k, std::string& key, PackedHitRecord hit)
{
    AppendLogText(key, hit.Url());
    key += KeyMark::Line;
    k.StripReferrer(hit.Referrer(), k.m_referrerBuffer);
    AppendLogText(key, k.m_referrerBuffer);
}

bool CustomKindOps::RulesCollectAll(const CustomTableKeys& k, bool isMain)
{
    const CAgentRuleTable* rules = k.Rules(isMain);
    return rules && rules->GetCollectAll();
}

// ---------------------------------------------------------------- visit keys

std::string CustomTableKeys::GetVisitReferrerKey(const VisitRecord& visit, int64_t kind, bool isMain)
{
    // Serves five kinds with one set of checks: referring URL, referring site, search engine,
    // phrase and keywords. An empty result means no key for the visit.
    const CCustomReportTable& t = *m_table;
    const bool showMissing = isMain ? t.MainShowMissingReferrers : t.GroupShowMissingReferrers;
    const bool alwaysInternal = (m_owner.options && m_owner.options->AlwaysShowInternalReferrers) ||
                                (isMain ? t.MainAlwaysShowInternalReferrers : t.GroupAlwaysShowInternalReferrers);
    // When set, visits from search engines are listed among the ordinary referrers too, instead of
    // only in the search tables.
    const bool searchAsReferrer =
        (m_owner.options && m_owner.options->AlwaysShowSearchEngineReferrers) ||
        (isMain ? t.MainAlwaysShowSearchEngineReferrers : t.GroupAlwaysShowSearchEngineReferrers);
    // Bounded by the array's size, because a referrer that fills the array may have no NUL at its
    // end.
    const std::string_view referrer(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
    std::string host = GetUrlHost(referrer);
    LowerInPlace(host);
    const bool searchKind = kind == DataKind::VisitorSearchEngine || kind == DataKind::VisitorSearchPhrase ||
                            kind == DataKind::VisitorSearchKeyword;
    bool search = false;
    std::string engine, phrase;
    // The search look-up is skipped when its answer cannot matter, which is for referrer kinds
    // that list searches anyway. A search without a phrase does not count as one.
    if (!host.empty() && (!searchAsReferrer || searchKind)) {
        if (FilterEnvironment* env = Env())
            search = env->FindNumberedSearch(referrer, visit.textRound, visit.referrerId, engine, phrase) &&
                     !phrase.empty();
    }
    if (host.empty() && !showMissing)
        return std::string();
    // The own-domain test is for the two referrer kinds only; the search kinds go on to the search
    // result instead.
    const bool referrerKind = kind == DataKind::VisitorReferringUrl || kind == DataKind::VisitorReferringSite;
    if (referrerKind && !alwaysInternal && !host.empty() && host == m_ownDomain)
        return showMissing ? std::string(kPlaceholderKey) : std::string();
    if (referrerKind) {
        // A search visit belongs to the search tables, so here it gets no key unless the setting
        // above asks for both.
        if (search && !searchAsReferrer)
            return std::string();
        if (kind == DataKind::VisitorReferringSite)
            return host.empty() ? std::string(kPlaceholderKey) : ApplyItemRules(LogText(host), isMain);
        StripReferrer(referrer, m_referrerBuffer);
        if (m_referrerBuffer.empty())
            return std::string(kPlaceholderKey);
        return ApplyItemRules(LogText(m_referrerBuffer), isMain);
    }
    if (!search)
        return std::string();
    if (kind == DataKind::VisitorSearchEngine) {
        int state = 0;
        if (FilterEnvironment* env = Env())
            state = env->MatchLandingPages(visit, engine);
        // The first byte carries the landing state, counted up from a space: state 0 gives a
        // space, state 1 an exclamation mark. The engine's name follows, so one engine can have
        // several keys.
        std::string key(1, static_cast<char>(0x20 + state));
        AppendLogText(key, engine);
        return key;
    }
    const std::string cleanPhrase = LogText(phrase);
    if (kind == DataKind::VisitorSearchPhrase)
        return cleanPhrase.empty() ? std::string(kPlaceholderKey) : cleanPhrase;
    // Keywords: the words of the phrase, quotes around them dropped.
    std::string key;
    // The phrase "red shoes" size, with quotes round its first two words, gives red, shoes and
    // size, joined by the multi-key separator. A repeated word is kept each time it occurs.
    std::size_t at = 0;
    while (at < cleanPhrase.size()) {
        std::size_t end = cleanPhrase.find(' ', at);
        if (end == std::string::npos)
            end = cleanPhrase.size();
        std::string_view word(cleanPhrase.data() + at, end - at);
        // One quote at most is taken from each end. A word that is a single quote is empty after
        // this step, hence the second empty test before front().
        if (!word.empty() && word.back() == '"')
            word.remove_suffix(1);
        if (!word.empty() && word.front() == '"')
            word.remove_prefix(1);
        // Two spaces in a row give an empty word, which must not leave an empty key between
        // separators.
        if (!word.empty()) {
            if (!key.empty())
                key += KeyMark::MultiSeparator;
            key.append(word);
        }
        at = end + 1;
    }
    return key;
}

namespace {

// The page views of a visit (hits of class page with a successful status):
// how many, the first and the last URL (a page repeated at once counts once
// for the last) and, when asked for, the path of their URLs.
struct VisitPages {
    int64_t count = 0;
    // Views into the text of the visit's hits, not copies, so they are good only while the hits
    // are.
    std::string_view entry;
    std::string_view exit;
    std::string path;
};

// For pages A, A, B, A the count is 4, the entry and exit are A, and the path holds A, B, A. Only
// repeats that follow directly are joined, while the count includes them.
VisitPages WalkVisitPages(const VisitRecord& visit, bool withPath)
{
    // Bounds the length of a path key; the count and the exit page still cover the whole visit.
    constexpr int64_t kMaxPathPages = 500;
    VisitPages pages;
    int64_t pathPages = 0;
    bool cut = false;
    std::string_view previous;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        if (!IsSuccessfulStatus(record.Status()) || record.HitClass() != kHitClassPage)
            continue;
        const std::string_view url = record.Url();
        if (pages.count == 0)
            pages.entry = url;
        ++pages.count;
        // The count test protects a first page with an empty URL, which would otherwise equal the
        // empty starting value and be skipped.
        if (pages.count > 1 && url == previous)
            continue;
        previous = url;
        pages.exit = url;
        if (!withPath || cut)
            continue;
        if (pathPages < kMaxPathPages) {
            AppendLogText(pages.path, url);
            pages.path += KeyMark::Line;
            ++pathPages;
        } else {
            // Turns the line mark after page 500 into a pair separator, which marks the path as
            // cut. The path cannot be empty here, as 500 pages have been added.
            pages.path.back() = KeyMark::PairSeparator;
            cut = true;
        }
    }
    return pages;
}

} // namespace

std::string CustomKindOps::EntryPageKey(CustomTableKeys& k, const VisitRecord& visit, int64_t, bool isMain,
                                        bool&)
{
    const VisitPages pages = WalkVisitPages(visit, false);
    // Decided by the count and not by the text, so that the rules are not asked about a visit
    // without page views.
    return pages.count ? k.ApplyItemRules(LogText(pages.entry), isMain) : std::string();
}

std::string CustomKindOps::ExitPageKey(CustomTableKeys& k, const VisitRecord& visit, int64_t, bool isMain,
                                       bool&)
{
    const VisitPages pages = WalkVisitPages(visit, false);
    return pages.count ? k.ApplyItemRules(LogText(pages.exit), isMain) : std::string();
}

std::string CustomKindOps::PageViewsKey(CustomTableKeys&, const VisitRecord& visit, int64_t, bool, bool&)
{
    // Gives "0" for a visit without page views, so each visit gets a key.
    return std::to_string(WalkVisitPages(visit, false).count);
}

std::string CustomKindOps::PathKey(CustomTableKeys&, const VisitRecord& visit, int64_t, bool, bool&)
{
    return WalkVisitPages(visit, true).path;
}

std::string CustomKindOps::VisitReferrerKey(CustomTableKeys& k, const VisitRecord& visit, int64_t kind,
                                            bool isMain, bool&)
{
    return k.GetVisitReferrerKey(visit, kind, isMain);
}

std::string CustomKindOps::SearchKeywordKey(CustomTableKeys& k, const VisitRecord& visit, int64_t kind,
                                            bool isMain, bool& multi)
{
    // The separators between the keywords are placed by GetVisitReferrerKey itself, so cleaning
    // must leave them alone.
    multi = true;
    return k.GetVisitReferrerKey(visit, kind, isMain);
}

std::string CustomKindOps::GoalKey(CustomTableKeys& k, const VisitRecord&, int64_t, bool, bool& multi)
{
    // The visit is not looked at: m_goalKeys has to hold this visit's goals before the call.
    multi = true;
    return k.m_goalKeys;
}

std::string CustomKindOps::VisitTimeKey(CustomTableKeys& k, const VisitRecord& visit, int64_t kind, bool,
                                        bool&)
{
    return k.MakeTimeKey(visit.firstTime, kind);
}

// The counterpart of GetHitKey for visits, with the same order of making and then cleaning.
// Nothing is remembered here; VisitKeyOf does that.
std::string CustomTableKeys::GetVisitKey(const VisitRecord& visit, int64_t kind, bool isMain)
{
    bool multi = false;
    CustomKindOps::VisitKeyFunction* const make = CustomKindOps::Of(kind).visitKey;
    std::string key = make ? make(*this, visit, kind, isMain, multi) : std::string();
    SanitizeKey(key, multi);
    return key;
}

// ---------------------------------------------------------------- key memo

namespace {

// Bounds of one side's memo (about 2.5 MB at most): past them it starts
// again empty (the pooled keys stay), so a log of ever new texts costs that
// memory only once. Large enough for the hosts of a busy day.
constexpr std::size_t kMemoEntryLimit = 32768;
constexpr std::size_t kMemoByteLimit = 1 << 20;

} // namespace

std::size_t CustomSourceMemo::Hash(std::string_view source)
{
    return HashText(source);
}

// Returns the address of the stored value, so a remembered null, meaning no key, differs from a
// source not found. The address is good only until the next Insert or Clear, which may move the
// slots.
CustomPooledText** CustomSourceMemo::Find(std::string_view source, std::size_t hash)
{
    Slot* found = FindOpenSlot(
        m_slots, hash, [](const Slot& slot) { return slot.sizePlusOne != 0; },
        [&](const Slot& slot) {
            // The hash and length are compared first, so the bytes are read only for likely
            // matches. Storing the size plus one leaves 0 to mean a free slot, which lets the
            // empty source be stored too.
            return slot.hash == hash && slot.sizePlusOne - 1 == source.size() &&
                   SameTextBytes(m_texts.data() + slot.offset, source.data(), source.size());
        });
    return found ? &found->value : nullptr;
}

// Slots move by their stored hash, so the texts need not be read again, and their offsets stay
// good.
void CustomSourceMemo::Grow()
{
    GrowOpenTable(m_slots, 64, [](const Slot& slot) { return slot.sizePlusOne != 0; },
                  [](const Slot& slot) { return slot.hash; });
}

// Does not look for an equal source, so callers have to try Find first. The hash must come from
// Hash on the same source.
void CustomSourceMemo::Insert(std::string_view source, std::size_t hash, CustomPooledText* value)
{
    // At most half full, so a probe always ends at a free slot.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    Slot& slot = FreeOpenSlot(m_slots, hash, [](const Slot& s) { return s.sizePlusOne != 0; });
    slot.hash = hash;
    // An offset and not a pointer, because appending can move m_texts. The byte limit that
    // RememberKey keeps makes 32 bits enough.
    slot.offset = static_cast<uint32_t>(m_texts.size());
    slot.sizePlusOne = static_cast<uint32_t>(source.size() + 1);
    slot.value = value;
    m_texts.append(source);
    ++m_count;
}

void CustomSourceMemo::Clear()
{
    m_slots.clear();
    m_texts.clear();
    m_count = 0;
}

// Gives the text that alone decides the key, so equal sources may share one memo entry. False
// means that the kind has none, and HitKeyOf then makes the key anew for each hit.
bool CustomTableKeys::HitKeySource(PackedHitRecord hit, int64_t kind, bool isMain, std::string_view& source)
{
    CustomKindOps::KeySourceFunction* const find = CustomKindOps::Of(kind).keySource;
    if (!find)
        return false;
    find(*this, hit, isMain, source);
    return true;
}

CustomTableKeys::PooledText* CustomTableKeys::RememberKey(KeyMemo& memo, std::string_view source,
                                                                      const std::string& key)
{
    // Null is remembered like any other answer, so sources without a key are not worked out again.
    PooledText* entry = PoolEntryOrNull(key);
    // Emptied before the insert, so the limits hold afterwards too. The pooled entry just made is
    // not affected.
    if (memo.keys.Size() >= kMemoEntryLimit || memo.keys.Bytes() + source.size() > kMemoByteLimit)
        memo.keys.Clear();
    // A source larger than the whole limit is not stored, but its key is still returned.
    if (source.size() <= kMemoByteLimit)
        memo.keys.Insert(source, CustomSourceMemo::Hash(source), entry);
    return entry;
}

CustomTableKeys::PooledText* CustomTableKeys::TimeKeyOf(KeyMemo& memo, int64_t time, int64_t kind)
{
    // Every time key (hour, weekday, date, week, month, year) is the same
    // within one UTC hour, and hits come in time order.
    const int64_t hour = FloorDivide(time, 3600);
    // Each hour has one fixed slot, and an hour that falls on the same slot replaces it. The
    // unsigned cast keeps the index valid for hours before 1970. The slot does not record the
    // kind, so a memo must serve one kind until ClearMemos.
    KeyMemo::HourKey& slot = memo.hours[static_cast<uint64_t>(hour) % KeyMemo::kHourSlots];
    if (slot.hour == hour)
        return slot.key;
    std::string key = MakeTimeKey(time, kind);
    SanitizeKey(key, false);
    slot.hour = hour;
    slot.key = PoolEntryOrNull(key);
    return slot.key;
}

// Gives a small number that alone decides the key, for use as an index by NumberedKey, or -1 when
// there is none and the text must be used.
int64_t CustomTableKeys::HitKeyNumber(const PackedHit& packed, const HitFacts& hit, int64_t kind,
                                            bool isMain) const
{
    const CustomKindOps::Row& row = CustomKindOps::Of(kind);
    switch (row.numbering) {
    // Kinds made of a number of the hit itself need no numbering round.
    case KeyNumbering::Status: {
        const int32_t status = hit.status;
        // With the request column the key also holds the URL and referrer, so the status alone no
        // longer decides it. The range test keeps the index small.
        if ((isMain && m_table->MainShowRequestReferrerColumn) || status < 0 || status > 999)
            return -1;
        return status;
    }
    case KeyNumbering::Port: {
        const int32_t port = hit.port;
        return port >= 0 && port <= 65535 ? port : -1;
    }
    case KeyNumbering::Text:
    case KeyNumbering::AgentText:
        break;
    case KeyNumbering::None:
    case KeyNumbering::Time:
        return -1;
    }
    const int field = row.textField;
    // Round 0 marks a hit without numbers, and a single field can also lack one.
    if (packed.textRound == 0 || packed.textIds[field] == kNoTextNumber)
        return -1;
    const uint32_t number = packed.textIds[field];
    if (row.numbering == KeyNumbering::Text)
        return number;
    // The agent's keys also depend on the hit's spider marks.
    const uint8_t spider = hit.spider;
    const uint8_t tracker = hit.trackerSpider;
    // Each mark gets one bit below, so a value above 1 would run into the number of another agent.
    if (spider > 1 || tracker > 1)
        return -1;
    // Agent number 5 with the spider mark and no tracker mark gives 5 * 4 + 2 = 22, so each agent
    // has four entries of its own.
    return int64_t{number} * 4 + spider * 2 + tracker;
}

// Returns the entry for a number, or null when the number is past the limit. The entry may hold
// the unknown mark, which the caller replaces once it has made the key. The address is good until
// the next call, which may resize the list.
CustomTableKeys::PooledText** CustomTableKeys::NumberedKey(KeyMemo& memo, uint32_t round,
                                                                       std::size_t number)
{
    // About 1 MB at most per side; sources numbered past it go through the
    // text memo.
    constexpr std::size_t kNumberedKeyLimit = std::size_t{1} << 17;
    // The same number can stand for another text in another round, so a new round starts with an
    // empty list.
    if (memo.round != round) {
        memo.byNumber.clear();
        memo.round = round;
    }
    if (number >= kNumberedKeyLimit)
        return nullptr;
    if (number >= memo.byNumber.size()) {
        // Doubles until the number fits: number 200 in an empty list goes from 64 over 128 to 256.
        // New entries get the unknown mark and not null, because null already means that the
        // source has no key.
        std::size_t size = memo.byNumber.size() < 64 ? 64 : memo.byNumber.size() * 2;
        while (size <= number)
            size *= 2;
        memo.byNumber.resize(size < kNumberedKeyLimit ? size : kNumberedKeyLimit, &m_unknownMark);
    }
    return &memo.byNumber[number];
}

// Tries the cheapest way first: the hour slot, the number, the source text, and last making the
// key without remembering it. Null means that the hit has no key on this side.
CustomTableKeys::PooledText* CustomTableKeys::HitKeyOf(const PackedHit& packed, const HitFacts& facts,
                                                                   int64_t kind, bool isMain)
{
    KeyMemo& memo = m_hitMemo[isMain ? 0 : 1];
    // Time keys need only the facts, so this comes before the packed record is opened.
    if (IsTimeKind(kind))
        return TimeKeyOf(memo, facts.time, kind);
    const PackedHitRecord hit = packed.Record();
    // Has to stay alive until the key is made, because GetHitKey may reach AgentLookups, which
    // reads the number from this slot.
    const AgentNumberScope agentNumber(m_numberedAgent, packed);
    const int64_t number = HitKeyNumber(packed, facts, kind, isMain);
    if (number >= 0) {
        if (PooledText** entry = NumberedKey(memo, packed.textRound, static_cast<std::size_t>(number))) {
            // Anything but the unknown mark is a final answer, null included.
            if (*entry != &m_unknownMark)
                return *entry;
            const std::string key = GetHitKey(hit, kind, isMain);
            PooledText* pooled = PoolEntryOrNull(key);
            *entry = pooled;
            return pooled;
        }
    }
    std::string_view source;
    // Reached without a number or with one past the limit.
    if (!HitKeySource(hit, kind, isMain, source)) {
        const std::string key = GetHitKey(hit, kind, isMain);
        return PoolEntryOrNull(key);
    }
    if (PooledText** found = memo.keys.Find(source, CustomSourceMemo::Hash(source)))
        return *found;
    return RememberKey(memo, source, GetHitKey(hit, kind, isMain));
}

CustomTableKeys::PooledText** CustomTableKeys::EngineStateKey(const VisitRecord& visit, bool isMain)
{
    // Only for a numbered visit whose referrer is a search (see VisitKeyOf).
    constexpr std::size_t kLimit = std::size_t{1} << 15;
    // Null from this function means that the caller has to make the key itself. That differs from
    // an address whose value is null.
    if (visit.referrerId >= kLimit)
        return nullptr;
    FilterEnvironment* env = Env();
    if (!env)
        return nullptr;
    std::vector<EngineKeys>& keys = m_engineKeys[isMain ? 0 : 1];
    // Referrer numbers hold within one round, so engines found under an earlier one are dropped.
    if (m_engineRound[isMain ? 0 : 1] != visit.textRound) {
        keys.clear();
        m_engineRound[isMain ? 0 : 1] = visit.textRound;
    }
    // New entries are filled with the unknown mark for each landing state. Growth at least doubles
    // up to the limit, and the referrer's number was tested against that limit, so it fits.
    if (visit.referrerId >= keys.size()) {
        EngineKeys unknown;
        for (PooledText*& key : unknown.keys)
            key = &m_unknownMark;
        keys.resize(std::min(std::max<std::size_t>(visit.referrerId + 1, keys.size() * 2), kLimit), unknown);
    }
    EngineKeys& entry = keys[visit.referrerId];
    // The engine depends on the referrer alone and is looked up once per round. The landing state
    // below depends on the visit and is asked for each time.
    if (!entry.known) {
        const std::string_view referrer(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
        std::string phrase;
        env->FindSearch(referrer, entry.engine, phrase);
        entry.known = true;
    }
    const int state = env->MatchLandingPages(visit, entry.engine);
    // Protects the array index below; a state outside the array is left to the caller.
    if (state < 0 || state >= static_cast<int>(std::size(entry.keys)))
        return nullptr;
    PooledText*& key = entry.keys[state];
    if (key == &m_unknownMark) {
        const std::string text = GetVisitKey(visit, DataKind::VisitorSearchEngine, isMain);
        key = PoolEntryOrNull(text);
    }
    return &key;
}

// The counterpart of HitKeyOf for visits. The kind table says what the key depends on, and each
// branch remembers keys by just that. Branches that set source go on to the text memo at the end;
// the others return.
CustomTableKeys::PooledText* CustomTableKeys::VisitKeyOf(const VisitRecord& visit, int64_t kind,
                                                                     bool isMain)
{
    KeyMemo& memo = m_visitMemo[isMain ? 0 : 1];
    if (IsTimeKind(kind))
        return TimeKeyOf(memo, visit.firstTime, kind);
    std::string_view source;
    const VisitKeyMemo how = CustomKindOps::Of(kind).visitMemo;
    if (how == VisitKeyMemo::Same) {
        // The same key for every visit.
        source = std::string_view();
    } else if (how == VisitKeyMemo::Referrer) {
        // Made of the visit's referrer alone (the search engine kind also
        // looks at the visit's landing pages, and the page kinds at its hits).
        if (visit.textRound != 0) {
            // A referrer number past the list's limit falls through to the referrer's text.
            if (PooledText** entry = NumberedKey(memo, visit.textRound, visit.referrerId)) {
                if (*entry == &m_unknownMark) {
                    const std::string key = GetVisitKey(visit, kind, isMain);
                    *entry = PoolEntryOrNull(key);
                }
                return *entry;
            }
        }
        source = std::string_view(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
    } else if (how == VisitKeyMemo::SearchEngine) {
        // A search engine's key also says whether the visit landed on its
        // paid pages: a referrer that is no search gives no key whatever the
        // visit, one that is gives one of three keys by the landing state.
        if (visit.textRound != 0) {
            // The entry has three special values here: unknown until the first visit, null for a
            // referrer that gives no key, and the visit-dependent mark for a search, whose keys
            // EngineStateKey holds by landing state.
            if (PooledText** entry = NumberedKey(memo, visit.textRound, visit.referrerId)) {
                if (*entry == nullptr)
                    return nullptr;
                if (*entry == &m_visitDependentMark) {
                    if (PooledText** stateKey = EngineStateKey(visit, isMain))
                        return *stateKey;
                }
                // Reached by the first visit of a referrer, or when EngineStateKey cannot help.
                const std::string key = GetVisitKey(visit, kind, isMain);
                // Only whether there is a key is noted, not the key itself, because the next visit
                // from the same referrer may have another landing state.
                if (*entry == &m_unknownMark)
                    *entry = key.empty() ? nullptr : &m_visitDependentMark;
                return PoolEntryOrNull(key);
            }
        }
        const std::string key = GetVisitKey(visit, kind, isMain);
        return PoolEntryOrNull(key);
    } else if (how == VisitKeyMemo::Path && visit.textRound != 0) {
        // Made of the URLs of the visit's page views (a page repeated at once
        // counts once): a short path is remembered by the numbers of its URLs.
        constexpr int kNumberedPathPages = 8;
        // The shared buffer takes the bytes of the URL numbers. Numbers 7, 7, 9, 7 are written as
        // 7, 9, 7, which joins direct repeats just as WalkVisitPages does.
        std::string& b = m_sourceBuffer;
        b.clear();
        bool numbered = true;
        int pages = 0;
        uint32_t previous = kNoTextNumber;
        for (const PackedHit* hit = visit.hits.head; hit && numbered; hit = hit->next) {
            const HitFacts facts = FactsOf(*hit);
            // Has to be the same test as in WalkVisitPages, or two visits with different paths
            // could share an entry.
            if (!IsSuccessfulStatus(facts.status) || facts.hitClass != kHitClassPage)
                continue;
            const uint32_t url = hit->textIds[HitTextUrl];
            // One page without a number from the visit's round spoils the whole list, since its
            // bytes could stand for another URL.
            if (hit->textRound != visit.textRound || url == kNoTextNumber) {
                numbered = false;
            } else if (pages == 0 || url != previous) {
                previous = url;
                // A ninth page ends the loop, and the key is then made without being remembered.
                numbered = ++pages <= kNumberedPathPages;
                AppendBytesOf(b, url);
            }
        }
        if (numbered) {
            // The sources stored here are numbers and not texts, so they lose their meaning when
            // the round changes.
            if (memo.pathRound != visit.textRound) {
                memo.keys.Clear();
                memo.pathRound = visit.textRound;
            }
            const std::size_t hash = CustomSourceMemo::Hash(b);
            if (PooledText** found = memo.keys.Find(b, hash))
                return *found;
            // A copy, so that use of the shared buffer while the key is made cannot change the
            // source that is stored.
            const std::string source = b;
            return RememberKey(memo, source, GetVisitKey(visit, kind, isMain));
        }
        const std::string key = GetVisitKey(visit, kind, isMain);
        return PoolEntryOrNull(key);
    } else if (how == VisitKeyMemo::FirstPage || how == VisitKeyMemo::LastPage) {
        // Made of the URL of the visit's first or last page view; none
        // without a page view.
        const PackedHit* page = nullptr;
        // Picks the same page as WalkVisitPages: the first match for the entry page, the last one
        // for the exit page. That lets the URL of this page stand for the whole visit.
        for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
            const HitFacts facts = FactsOf(*hit);
            if (!IsSuccessfulStatus(facts.status) || facts.hitClass != kHitClassPage)
                continue;
            page = hit;
            if (how == VisitKeyMemo::FirstPage)
                break;
        }
        if (!page)
            return nullptr;
        // Uses the round of the page's own hit, because that is the one its URL number belongs to.
        if (page->textRound != 0) {
            if (PooledText** entry = NumberedKey(memo, page->textRound, page->textIds[HitTextUrl])) {
                if (*entry == &m_unknownMark) {
                    const std::string key = GetVisitKey(visit, kind, isMain);
                    *entry = PoolEntryOrNull(key);
                }
                return *entry;
            }
        }
        source = page->Record().Url();
    } else {
        const std::string key = GetVisitKey(visit, kind, isMain);
        return PoolEntryOrNull(key);
    }
    // Reached by the kinds that set source: those with one key for all visits, which share the
    // empty source, and referrers or pages without a usable number.
    if (PooledText** found = memo.keys.Find(source, CustomSourceMemo::Hash(source)))
        return *found;
    return RememberKey(memo, source, GetVisitKey(visit, kind, isMain));
}
