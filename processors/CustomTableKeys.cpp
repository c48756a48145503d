// Item keys of the custom-table processor: what text a hit or a visit gives
// for each data kind, the rule tables and look-ups applied to it, and the
// marks placed into keys.

#include "processors/CustomTableProcessor.h"

#include "processors/FilterEnvironment.h"
#include "processors/VisitRecord.h"
#include "foundation/HtmlUtils.h"
#include "processors/CustomTableKinds.h"
#include "processors/TextHash.h"
#include "settings/AgentRules.h"
#include "settings/Options.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"

#include <cstring>

namespace {

// Log data never carries the bytes that mark keys: NUL, the pair and
// multi-key separators become the neutral byte, and a text that is nothing
// but the placeholder byte does too.
void AppendLogText(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c <= 0x02)
            out[i] = KeyMark::Neutral;
    }
}

std::string LogText(std::string_view text)
{
    std::string out;
    AppendLogText(out, text);
    if (out.size() == 1 && out[0] == KeyMark::Placeholder)
        out[0] = KeyMark::Neutral;
    return out;
}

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
    const int64_t days = FloorDivide(time, 86400);
    const int64_t secs = time - days * 86400;
    CivilDate d{};
    d.hour = static_cast<int>(secs / 3600);
    d.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    int64_t z = days + 719468;
    const int64_t era = FloorDivide(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    d.year = yoe + era * 400 + (m <= 2 ? 1 : 0);
    d.month = static_cast<int>(m - 1);
    return d;
}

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


std::string FormatTimeKey(int64_t number, int length)
{
    std::string key(static_cast<std::size_t>(length > 0 ? length : 0), static_cast<char>(10));
    uint64_t n = number > 0 ? static_cast<uint64_t>(number) : 0;
    for (int i = length - 1; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = static_cast<char>(10 + n % 100);
        n /= 100;
    }
    return key;
}

int64_t ReadTimeKey(std::string_view key)
{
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

int GetStatusCodeIndex(int32_t status)
{
    if (status >= 400 && status <= 417)
        return status - 300;
    if (status >= 500 && status <= 505)
        return status - 382;
    return 124;
}

std::string GetQueryParameterValue(std::string_view query, std::string_view name)
{
    if (name.empty() || name.size() > 2040 || query.size() > 2048)
        return std::string();
    std::string haystack = "&";
    haystack.append(query);
    LowerInPlace(haystack);
    std::string needle = "&";
    needle.append(name);
    needle += '=';
    LowerInPlace(needle);
    const std::size_t at = haystack.find(needle);
    if (at == std::string::npos)
        return std::string();
    // haystack is query with one byte in front.
    const std::size_t begin = at + needle.size() - 1;
    std::size_t end = begin;
    while (end < query.size() && query[end] != '&' && query[end] != '#' && query[end] != '?')
        ++end;
    return std::string(query.substr(begin, end - begin));
}

std::string GetUrlDirectory(std::string_view url)
{
    const std::size_t stop = url.find_first_of("?#");
    const std::string_view path = url.substr(0, stop);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    return std::string(path.substr(0, slash + 1));
}

// ---------------------------------------------------------------- look-ups

void CCustomTableProcessor::AgentLookups(std::string_view agent)
{
    if (m_agentValid && agent == m_lastAgent)
        return;
    m_lastAgent.assign(agent);
    m_agentValid = true;
    m_agentSpider.clear();
    m_agentOs.clear();
    m_agentDevice.clear();
    m_agentBrowser.clear();
    FilterEnvironment* env = Env();
    if (!env)
        return;
    const int64_t main = MainKind();
    const int64_t group = GroupKind();
    auto wants = [&](int64_t kind) { return main == kind || group == kind; };
    m_agentSpider = env->LookupAgent(FilterEnvironment::SpiderRules, agent);
    if (!m_agentSpider.empty())
        return;
    if (wants(DataKind::OperatingSystem))
        m_agentOs = env->LookupAgent(FilterEnvironment::OperatingSystemRules, agent);
    if (wants(DataKind::DeviceType))
        m_agentDevice = env->LookupAgent(FilterEnvironment::DeviceTypeRules, agent);
    if (wants(DataKind::Browser) || wants(DataKind::Spider))
        m_agentBrowser = env->LookupAgent(FilterEnvironment::BrowserRules, agent);
}

void CCustomTableProcessor::GeoLookup(uint32_t address)
{
    if (m_geoValid && address == m_lastAddress)
        return;
    m_lastAddress = address;
    m_geoValid = true;
    FilterEnvironment::Place place;
    if (FilterEnvironment* env = Env())
        env->LookupPlace(address, place);
    m_geoCountry = LogText(place.countryCode);
    m_geoRegion = LogText(place.region);
    m_geoCity = LogText(place.city);
    m_geoOrganization = LogText(place.organization);
}

bool CCustomTableProcessor::CountryCodeOf(const std::string& geoCountry, std::string& code)
{
    code = geoCountry;
    LowerInPlace(code);
    if (!code.empty()) {
        if (FilterEnvironment* env = Env())
            code = env->ResolveCountryAlias(code);
        else if (options)
            options->ResolveCountryAlias(code);
    }
    UpperInPlace(code);
    return !code.empty();
}

std::string CCustomTableProcessor::ApplyItemRules(std::string_view text, bool isMain)
{
    CAgentRuleTable* rules = isMain ? m_mainRules.get() : m_groupRules.get();
    if (!rules)
        return std::string(text);
    return rules->Lookup(text);
}

void CCustomTableProcessor::StripReferrer(std::string_view referrer, std::string& out)
{
    if (FilterEnvironment* env = Env()) {
        env->StripReferrer(referrer, out);
        return;
    }
    out.assign(referrer);
    if (options)
        options->StripQueryAndFragment(out);
}

void CCustomTableProcessor::SanitizeKey(std::string& key, bool multi) const
{
    if (key.size() < 2)
        return;
    for (std::size_t i = 0; i + 1 < key.size(); ++i) {
        if (key[i] == KeyMark::PairSeparator || (key[i] == KeyMark::MultiSeparator && !multi))
            key[i] = KeyMark::Neutral;
    }
}

// ---------------------------------------------------------------- hit keys

std::string CCustomTableProcessor::MakeTimeKey(int64_t time, int64_t kind)
{
    const bool monday = WeekStartsMonday();
    const int m = monday ? 1 : 0;
    if (kind == DataKind::ActivityByHourOfDay)
        return FormatTimeKey(BreakDownUtc(time).hour, 1);
    if (kind == DataKind::ActivityByDayOfWeek)
        return FormatTimeKey((BreakDownUtc(time).weekday - m + 7) % 7, 1);
    const int period = PeriodOfKind(kind);
    if (period == 0)
        return std::string();
    // Months and years take three bytes, dates and weeks five.
    return FormatTimeKey(GetPeriodNumber(time, period), period >= 3 ? 3 : 5);
}

std::string CCustomTableProcessor::GetReferrerKey(PackedHitRecord hit, int64_t kind, bool isMain)
{
    const CCustomReportTable& t = *m_table;
    const bool showMissing = isMain ? t.MainShowMissingReferrers : t.GroupShowMissingReferrers;
    const bool alwaysInternal = (options && options->AlwaysShowInternalReferrers) ||
                                (isMain ? t.MainAlwaysShowInternalReferrers : t.GroupAlwaysShowInternalReferrers);
    const std::string_view referrer = hit.Referrer();
    std::string host = GetUrlHost(referrer);
    LowerInPlace(host);
    if (host.empty() && !showMissing)
        return std::string();
    if (!alwaysInternal && !host.empty() && host == m_ownDomain)
        return showMissing ? std::string(kPlaceholderKey) : std::string();
    if (kind == DataKind::ReferringSite) {
        if (host.empty())
            return std::string(kPlaceholderKey);
        return ApplyItemRules(LogText(host), isMain);
    }
    StripReferrer(referrer, m_referrerBuffer);
    if (m_referrerBuffer.empty())
        return std::string(kPlaceholderKey);
    return ApplyItemRules(LogText(m_referrerBuffer), isMain);
}

std::string CCustomTableProcessor::GetHitKey(PackedHitRecord hit, int64_t kind, bool isMain)
{
    const CCustomReportTable& t = *m_table;
    std::string key;
    bool multi = false;
    switch (kind) {
    case DataKind::Host:
        key = ApplyItemRules(LogText(hit.Host()), isMain);
        break;
    case DataKind::Country: {
        GeoLookup(hit.ClientIPv4());
        std::string code;
        key = CountryCodeOf(m_geoCountry, code) ? code : std::string(kPlaceholderKey);
        break;
    }
    case DataKind::State:
        GeoLookup(hit.ClientIPv4());
        key = m_geoRegion;
        break;
    case DataKind::City: {
        GeoLookup(hit.ClientIPv4());
        if (m_geoCity.empty())
            break;
        std::string code;
        if (!CountryCodeOf(m_geoCountry, code)) {
            key = m_geoCity;
            break;
        }
        key = m_geoCity + ", ";
        if (!m_geoRegion.empty())
            key += m_geoRegion + ", ";
        key += code;
        break;
    }
    case DataKind::Organization: {
        GeoLookup(hit.ClientIPv4());
        if (m_geoOrganization.empty())
            break;
        std::string code;
        if (m_plan.slots[CustomSlot::Country].on && isMain)
            CountryCodeOf(m_geoCountry, code);
        key = m_geoOrganization + ", " + code;
        break;
    }
    case DataKind::FileName:
        key = ApplyItemRules(LogText(hit.Url()), isMain);
        break;
    case DataKind::FileNameWithQuery: {
        const std::string_view url = hit.Url();
        const std::string_view query = hit.Query();
        std::string text;
        if (!query.empty()) {
            AppendLogText(text, url.substr(0, url.find('?')));
            text += '?';
            AppendLogText(text, query);
        } else {
            AppendLogText(text, url);
        }
        key = ApplyItemRules(text, isMain);
        break;
    }
    case DataKind::Query:
        key = ApplyItemRules(LogText(hit.Query()), isMain);
        break;
    case DataKind::UserName:
        key = ApplyItemRules(LogText(hit.User()), isMain);
        break;
    case DataKind::VirtualDomain: {
        if (hit.VHost().empty())
            break;
        std::string text = LogText(hit.VHost());
        LowerInPlace(text);
        key = ApplyItemRules(text, isMain);
        break;
    }
    case DataKind::StatusCode:
        if (isMain && t.MainShowRequestReferrerColumn) {
            if (!t.HideMainColumn)
                key += static_cast<char>(GetStatusCodeIndex(hit.Status()) + 1);
            AppendLogText(key, hit.Url());
            key += KeyMark::Line;
            StripReferrer(hit.Referrer(), m_referrerBuffer);
            AppendLogText(key, m_referrerBuffer);
        } else {
            key = std::to_string(hit.Status());
        }
        break;
    case DataKind::FileType: {
        std::string ext = GetUrlExtension(hit.Url());
        if (ext == "/")
            ext = profile ? GetUrlExtension(profile->IndexFile) : std::string();
        LowerInPlace(ext);
        key = ext.empty() ? std::string(kPlaceholderKey) : LogText(ext);
        break;
    }
    case DataKind::Directory: {
        const std::string dir = GetUrlDirectory(hit.Url());
        if (!dir.empty())
            key = ApplyItemRules(LogText(dir), isMain);
        break;
    }
    case DataKind::TopLevelDomain: {
        const std::string_view host = hit.Host();
        bool placeholder = IsIPv4MaskText(host) || host.find('.') == std::string_view::npos;
        if (!placeholder) {
            for (std::size_t i = host.size(); i-- > 0;) {
                if (host[i] == '.')
                    break;
                if (host[i] >= '0' && host[i] <= '9') {
                    placeholder = true;
                    break;
                }
            }
        }
        const std::size_t dot = host.rfind('.');
        if (placeholder || dot == 0 || dot == std::string_view::npos) {
            key = std::string(kPlaceholderKey);
        } else {
            key = LogText(host.substr(dot + 1));
            LowerInPlace(key);
            if (key.empty())
                key = std::string(kPlaceholderKey);
        }
        break;
    }
    case DataKind::Browser:
    case DataKind::OperatingSystem:
    case DataKind::Spider:
    case DataKind::DeviceType: {
        const std::string_view agent = hit.Agent();
        AgentLookups(agent);
        const bool marked = hit.Spider() != 0;
        if (!m_agentSpider.empty()) {
            if (kind == DataKind::Spider)
                key = LogText(m_agentSpider);
            break;
        }
        if (kind == DataKind::OperatingSystem) {
            if (!marked)
                key = m_agentOs.empty() ? std::string(kPlaceholderKey) : LogText(m_agentOs);
        } else if (kind == DataKind::DeviceType) {
            if (!marked)
                key = m_agentDevice.empty() ? std::string(kPlaceholderKey) : LogText(m_agentDevice);
        } else if (kind == DataKind::Browser) {
            if (marked)
                break;
            if (!m_agentBrowser.empty()) {
                const bool versions = isMain ? t.MainShowBrowserVersions : t.GroupShowBrowserVersions;
                std::string name = m_agentBrowser;
                if (FilterEnvironment* env = Env())
                    name = env->ApplyVersionSep(name, versions);
                key = LogText(name);
            } else {
                key = agent.empty() ? std::string(kPlaceholderKey) : LogText(agent);
            }
        } else if (marked && hit.TrackerSpider()) {
            if (FilterEnvironment* env = Env())
                key = LogText(env->MakePrefetcherName(m_agentBrowser));
        }
        break;
    }
    case DataKind::UserAgent:
        key = ApplyItemRules(LogText(hit.Agent()), isMain);
        multi = (isMain ? m_mainRules : m_groupRules) && (isMain ? m_mainRules : m_groupRules)->GetCollectAll();
        break;
    case DataKind::ReferringUrl:
    case DataKind::ReferringSite:
        key = GetReferrerKey(hit, kind, isMain);
        break;
    case DataKind::QueryParameterValue: {
        const std::string_view query = hit.Query();
        if (query.empty())
            break;
        const std::string value =
            GetQueryParameterValue(query, isMain ? t.MainParameterName : t.GroupParameterName);
        if (value.empty())
            break;
        key = ApplyItemRules(LogText(value), isMain);
        multi = (isMain ? m_mainRules : m_groupRules) && (isMain ? m_mainRules : m_groupRules)->GetCollectAll();
        break;
    }
    case DataKind::Server:
        key = ApplyItemRules(LogText(hit.Server()), isMain);
        if (key.empty())
            key = std::string(kPlaceholderKey);
        break;
    case DataKind::Port:
        key = std::to_string(hit.Port());
        break;
    case DataKind::WindowsErrorCode: {
        const int32_t code = hit.Win32Status();
        if (code == 0)
            break;
        if (isMain && t.MainShowRequestReferrerColumn) {
            if (!t.HideMainColumn) {
                key = std::to_string(code);
                key += KeyMark::Line;
            }
            AppendLogText(key, hit.Url());
            key += KeyMark::Line;
            StripReferrer(hit.Referrer(), m_referrerBuffer);
            AppendLogText(key, m_referrerBuffer);
        } else {
            key = std::to_string(code);
        }
        break;
    }
    default:
        if (IsTimeKind(kind))
            key = MakeTimeKey(hit.Time(), kind);
        break;
    }
    SanitizeKey(key, multi);
    return key;
}

// ---------------------------------------------------------------- visit keys

std::string CCustomTableProcessor::GetVisitReferrerKey(const VisitRecord& visit, int64_t kind, bool isMain)
{
    const CCustomReportTable& t = *m_table;
    const bool showMissing = isMain ? t.MainShowMissingReferrers : t.GroupShowMissingReferrers;
    const bool alwaysInternal = (options && options->AlwaysShowInternalReferrers) ||
                                (isMain ? t.MainAlwaysShowInternalReferrers : t.GroupAlwaysShowInternalReferrers);
    const bool searchAsReferrer =
        (options && options->AlwaysShowSearchEngineReferrers) ||
        (isMain ? t.MainAlwaysShowSearchEngineReferrers : t.GroupAlwaysShowSearchEngineReferrers);
    const std::string_view referrer(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
    std::string host = GetUrlHost(referrer);
    LowerInPlace(host);
    const bool searchKind = kind == DataKind::VisitorSearchEngine || kind == DataKind::VisitorSearchPhrase ||
                            kind == DataKind::VisitorSearchKeyword;
    bool search = false;
    std::string engine, phrase;
    if (!host.empty() && (!searchAsReferrer || searchKind)) {
        if (FilterEnvironment* env = Env())
            search = env->FindSearch(referrer, engine, phrase) && !phrase.empty();
    }
    if (host.empty() && !showMissing)
        return std::string();
    const bool referrerKind = kind == DataKind::VisitorReferringUrl || kind == DataKind::VisitorReferringSite;
    if (referrerKind && !alwaysInternal && !host.empty() && host == m_ownDomain)
        return showMissing ? std::string(kPlaceholderKey) : std::string();
    if (referrerKind) {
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
        std::string key(1, static_cast<char>(0x20 + state));
        AppendLogText(key, engine);
        return key;
    }
    const std::string cleanPhrase = LogText(phrase);
    if (kind == DataKind::VisitorSearchPhrase)
        return cleanPhrase.empty() ? std::string(kPlaceholderKey) : cleanPhrase;
    // Keywords: the words of the phrase, quotes around them dropped.
    std::string key;
    std::size_t at = 0;
    while (at < cleanPhrase.size()) {
        std::size_t end = cleanPhrase.find(' ', at);
        if (end == std::string::npos)
            end = cleanPhrase.size();
        std::string_view word(cleanPhrase.data() + at, end - at);
        if (!word.empty() && word.back() == '"')
            word.remove_suffix(1);
        if (!word.empty() && word.front() == '"')
            word.remove_prefix(1);
        if (!word.empty()) {
            if (!key.empty())
                key += KeyMark::MultiSeparator;
            key.append(word);
        }
        at = end + 1;
    }
    return key;
}

std::string CCustomTableProcessor::GetVisitPageKey(const VisitRecord& visit, int64_t kind, bool isMain)
{
    constexpr int64_t kMaxPathPages = 500;
    int64_t count = 0;
    int64_t pathPages = 0;
    bool cut = false;
    std::string_view entry, exit, previous;
    std::string path;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        if (!IsSuccessfulStatus(record.Status()) || record.HitClass() != kHitClassPage)
            continue;
        const std::string_view url = record.Url();
        if (count == 0)
            entry = url;
        ++count;
        if (count > 1 && url == previous)
            continue;
        previous = url;
        exit = url;
        if (kind != DataKind::VisitorPath || cut)
            continue;
        if (pathPages < kMaxPathPages) {
            AppendLogText(path, url);
            path += KeyMark::Line;
            ++pathPages;
        } else {
            path.back() = KeyMark::PairSeparator;
            cut = true;
        }
    }
    switch (kind) {
    case DataKind::VisitorEntryPage:
        return count ? ApplyItemRules(LogText(entry), isMain) : std::string();
    case DataKind::VisitorExitPage:
        return count ? ApplyItemRules(LogText(exit), isMain) : std::string();
    case DataKind::PageViewsPerVisitor:
        return std::to_string(count);
    case DataKind::VisitorPath:
        return path;
    default:
        return std::string();
    }
}

std::string CCustomTableProcessor::GetVisitKey(const VisitRecord& visit, int64_t kind, bool isMain)
{
    std::string key;
    bool multi = false;
    if (kind == DataKind::Goal) {
        key = m_goalKeys;
        multi = true;
    } else if (IsTimeKind(kind)) {
        key = MakeTimeKey(visit.firstTime, kind);
    } else if (kind == DataKind::VisitorReferringUrl || kind == DataKind::VisitorReferringSite ||
               kind == DataKind::VisitorSearchEngine || kind == DataKind::VisitorSearchPhrase ||
               kind == DataKind::VisitorSearchKeyword) {
        key = GetVisitReferrerKey(visit, kind, isMain);
        multi = kind == DataKind::VisitorSearchKeyword;
    } else if (kind == DataKind::VisitorEntryPage || kind == DataKind::VisitorExitPage ||
               kind == DataKind::PageViewsPerVisitor || kind == DataKind::VisitorPath) {
        key = GetVisitPageKey(visit, kind, isMain);
    }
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

// URL and stripped referrer of a request/referrer key; NUL never occurs in a
// field, so it separates them.
void AppendRequestSource(std::string& out, PackedHitRecord hit)
{
    out.append(hit.Url());
    out += '\0';
    out.append(hit.Referrer());
}

} // namespace

std::size_t CustomSourceMemo::Hash(std::string_view source)
{
    return HashText(source);
}

CustomPooledText** CustomSourceMemo::Find(std::string_view source, std::size_t hash)
{
    Slot* found = FindOpenSlot(
        m_slots, hash, [](const Slot& slot) { return slot.sizePlusOne != 0; },
        [&](const Slot& slot) {
            return slot.hash == hash && slot.sizePlusOne - 1 == source.size() &&
                   SameTextBytes(m_texts.data() + slot.offset, source.data(), source.size());
        });
    return found ? &found->value : nullptr;
}

void CustomSourceMemo::Grow()
{
    GrowOpenTable(m_slots, 64, [](const Slot& slot) { return slot.sizePlusOne != 0; },
                  [](const Slot& slot) { return slot.hash; });
}

void CustomSourceMemo::Insert(std::string_view source, std::size_t hash, CustomPooledText* value)
{
    // At most half full, so a probe always ends at a free slot.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    Slot& slot = FreeOpenSlot(m_slots, hash, [](const Slot& s) { return s.sizePlusOne != 0; });
    slot.hash = hash;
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

bool CCustomTableProcessor::HitKeySource(PackedHitRecord hit, int64_t kind, bool isMain, std::string_view& source)
{
    const CCustomReportTable& t = *m_table;
    std::string& b = m_sourceBuffer;
    switch (kind) {
    case DataKind::Host:
    case DataKind::TopLevelDomain:
        source = hit.Host();
        return true;
    case DataKind::Country:
    case DataKind::State:
    case DataKind::City:
    case DataKind::Organization:
        b.clear();
        AppendBytesOf(b, hit.ClientIPv4());
        break;
    case DataKind::FileName:
    case DataKind::FileType:
    case DataKind::Directory:
        source = hit.Url();
        return true;
    case DataKind::FileNameWithQuery:
        b.assign(hit.Url());
        b += '\0';
        b.append(hit.Query());
        break;
    case DataKind::Query:
    case DataKind::QueryParameterValue:
        source = hit.Query();
        return true;
    case DataKind::UserName:
        source = hit.User();
        return true;
    case DataKind::VirtualDomain:
        source = hit.VHost();
        return true;
    case DataKind::StatusCode:
        b.clear();
        AppendBytesOf(b, hit.Status());
        if (isMain && t.MainShowRequestReferrerColumn)
            AppendRequestSource(b, hit);
        break;
    case DataKind::WindowsErrorCode:
        b.clear();
        AppendBytesOf(b, hit.Win32Status());
        if (isMain && t.MainShowRequestReferrerColumn)
            AppendRequestSource(b, hit);
        break;
    case DataKind::Browser:
    case DataKind::OperatingSystem:
    case DataKind::Spider:
    case DataKind::DeviceType:
        b.assign(hit.Agent());
        b += static_cast<char>(hit.Spider());
        b += static_cast<char>(hit.TrackerSpider());
        break;
    case DataKind::UserAgent:
        source = hit.Agent();
        return true;
    case DataKind::ReferringUrl:
    case DataKind::ReferringSite:
        source = hit.Referrer();
        return true;
    case DataKind::Server:
        source = hit.Server();
        return true;
    case DataKind::Port:
        b.clear();
        AppendBytesOf(b, hit.Port());
        break;
    default:
        return false;
    }
    source = b;
    return true;
}

CCustomTableProcessor::PooledText* CCustomTableProcessor::RememberKey(KeyMemo& memo, std::string_view source,
                                                                      const std::string& key)
{
    PooledText* entry = key.empty() ? nullptr : PoolEntry(key);
    if (memo.keys.Size() >= kMemoEntryLimit || memo.keys.Bytes() + source.size() > kMemoByteLimit)
        memo.keys.Clear();
    if (source.size() <= kMemoByteLimit)
        memo.keys.Insert(source, SourceMemo::Hash(source), entry);
    return entry;
}

CCustomTableProcessor::PooledText* CCustomTableProcessor::TimeKeyOf(KeyMemo& memo, int64_t time, int64_t kind)
{
    // Every time key (hour, weekday, date, week, month, year) is the same
    // within one UTC hour, and hits come in time order.
    const int64_t hour = FloorDivide(time, 3600);
    KeyMemo::HourKey& slot = memo.hours[static_cast<uint64_t>(hour) % KeyMemo::kHourSlots];
    if (slot.hour == hour)
        return slot.key;
    std::string key = MakeTimeKey(time, kind);
    SanitizeKey(key, false);
    slot.hour = hour;
    slot.key = key.empty() ? nullptr : PoolEntry(key);
    return slot.key;
}

int64_t CCustomTableProcessor::HitKeyNumber(const PackedHit& packed, const HitFacts& hit, int64_t kind,
                                            bool isMain) const
{
    // Kinds made of a number of the hit itself need no numbering round.
    switch (kind) {
    case DataKind::StatusCode: {
        const int32_t status = hit.status;
        if ((isMain && m_table->MainShowRequestReferrerColumn) || status < 0 || status > 999)
            return -1;
        return status;
    }
    case DataKind::Port: {
        const int32_t port = hit.port;
        return port >= 0 && port <= 65535 ? port : -1;
    }
    default:
        break;
    }
    const int field = TextFieldOfHitKind(kind);
    if (packed.textRound == 0 || field < 0 || packed.textIds[field] == kNoTextNumber)
        return -1;
    const uint32_t number = packed.textIds[field];
    if (field != HitTextAgent || kind == DataKind::UserAgent)
        return number;
    // The agent's keys also depend on the hit's spider marks.
    const uint8_t spider = hit.spider;
    const uint8_t tracker = hit.trackerSpider;
    if (spider > 1 || tracker > 1)
        return -1;
    return int64_t{number} * 4 + spider * 2 + tracker;
}

int CCustomTableProcessor::TextFieldOfHitKind(int64_t kind)
{
    switch (kind) {
    case DataKind::Host:
    case DataKind::TopLevelDomain:
        return HitTextHost;
    case DataKind::FileName:
    case DataKind::FileType:
    case DataKind::Directory:
        return HitTextUrl;
    case DataKind::Query:
    case DataKind::QueryParameterValue:
        return HitTextQuery;
    case DataKind::UserName:
        return HitTextUser;
    case DataKind::VirtualDomain:
        return HitTextVHost;
    case DataKind::ReferringUrl:
    case DataKind::ReferringSite:
        return HitTextReferrer;
    case DataKind::Server:
        return HitTextServer;
    case DataKind::Country:
    case DataKind::State:
    case DataKind::City:
    case DataKind::Organization:
        return HitTextClientAddress;
    case DataKind::UserAgent:
    case DataKind::Browser:
    case DataKind::OperatingSystem:
    case DataKind::Spider:
    case DataKind::DeviceType:
        return HitTextAgent;
    default:
        return -1;
    }
}

unsigned CCustomTableProcessor::GetNumberedTextFields() const
{
    if (!m_table)
        return 0;
    unsigned fields = 0;
    auto addKind = [&](int64_t kind, bool visitLevel) {
        if (!visitLevel) {
            const int field = TextFieldOfHitKind(kind);
            if (field >= 0)
                fields |= 1u << field;
            return;
        }
        if (kind == DataKind::VisitorReferringUrl || kind == DataKind::VisitorReferringSite ||
            kind == DataKind::VisitorSearchPhrase || kind == DataKind::VisitorSearchKeyword)
            fields |= 1u << HitTextReferrer;
        else if (kind == DataKind::VisitorEntryPage || kind == DataKind::VisitorExitPage)
            fields |= 1u << HitTextUrl;
    };
    addKind(m_table->MainData, m_plan.mainVisitLevel);
    if (m_plan.grouped)
        addKind(m_table->GroupData, m_plan.groupVisitLevel);
    // The remembered filter verdicts key on these.
    if (m_verdicts.Fields() & HitFilterFieldFile)
        fields |= 1u << HitTextUrl | 1u << HitTextQuery;
    if (m_verdicts.Fields() & HitFilterFieldAgent)
        fields |= 1u << HitTextAgent;
    return fields;
}

CCustomTableProcessor::PooledText** CCustomTableProcessor::NumberedKey(KeyMemo& memo, uint32_t round,
                                                                       std::size_t number)
{
    // About 1 MB at most per side; sources numbered past it go through the
    // text memo.
    constexpr std::size_t kNumberedKeyLimit = std::size_t{1} << 17;
    if (memo.round != round) {
        memo.byNumber.clear();
        memo.round = round;
    }
    if (number >= kNumberedKeyLimit)
        return nullptr;
    if (number >= memo.byNumber.size()) {
        std::size_t size = memo.byNumber.size() < 64 ? 64 : memo.byNumber.size() * 2;
        while (size <= number)
            size *= 2;
        memo.byNumber.resize(size < kNumberedKeyLimit ? size : kNumberedKeyLimit, &m_unknownMark);
    }
    return &memo.byNumber[number];
}

CCustomTableProcessor::PooledText* CCustomTableProcessor::HitKeyOf(const PackedHit& packed, const HitFacts& facts,
                                                                   int64_t kind, bool isMain)
{
    KeyMemo& memo = m_keyMemo[isMain ? 0 : 1];
    if (IsTimeKind(kind))
        return TimeKeyOf(memo, facts.time, kind);
    const PackedHitRecord hit = packed.Record();
    const int64_t number = HitKeyNumber(packed, facts, kind, isMain);
    if (number >= 0) {
        if (PooledText** entry = NumberedKey(memo, packed.textRound, static_cast<std::size_t>(number))) {
            if (*entry != &m_unknownMark)
                return *entry;
            const std::string key = GetHitKey(hit, kind, isMain);
            PooledText* pooled = key.empty() ? nullptr : PoolEntry(key);
            *entry = pooled;
            return pooled;
        }
    }
    std::string_view source;
    if (!HitKeySource(hit, kind, isMain, source)) {
        const std::string key = GetHitKey(hit, kind, isMain);
        return key.empty() ? nullptr : PoolEntry(key);
    }
    if (PooledText** found = memo.keys.Find(source, SourceMemo::Hash(source)))
        return *found;
    return RememberKey(memo, source, GetHitKey(hit, kind, isMain));
}

CCustomTableProcessor::PooledText** CCustomTableProcessor::EngineStateKey(const VisitRecord& visit, bool isMain)
{
    // Only for a numbered visit whose referrer is a search (see VisitKeyOf).
    constexpr std::size_t kLimit = std::size_t{1} << 15;
    if (visit.referrerId >= kLimit)
        return nullptr;
    FilterEnvironment* env = Env();
    if (!env)
        return nullptr;
    std::vector<EngineKeys>& keys = m_engineKeys[isMain ? 0 : 1];
    if (m_engineRound[isMain ? 0 : 1] != visit.textRound) {
        keys.clear();
        m_engineRound[isMain ? 0 : 1] = visit.textRound;
    }
    if (visit.referrerId >= keys.size()) {
        EngineKeys unknown;
        for (PooledText*& key : unknown.keys)
            key = &m_unknownMark;
        keys.resize(std::min(std::max<std::size_t>(visit.referrerId + 1, keys.size() * 2), kLimit), unknown);
    }
    EngineKeys& entry = keys[visit.referrerId];
    if (!entry.known) {
        const std::string_view referrer(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
        std::string phrase;
        env->FindSearch(referrer, entry.engine, phrase);
        entry.known = true;
    }
    const int state = env->MatchLandingPages(visit, entry.engine);
    if (state < 0 || state >= static_cast<int>(std::size(entry.keys)))
        return nullptr;
    PooledText*& key = entry.keys[state];
    if (key == &m_unknownMark) {
        const std::string text = GetVisitKey(visit, DataKind::VisitorSearchEngine, isMain);
        key = text.empty() ? nullptr : PoolEntry(text);
    }
    return &key;
}

CCustomTableProcessor::PooledText* CCustomTableProcessor::VisitKeyOf(const VisitRecord& visit, int64_t kind,
                                                                     bool isMain)
{
    KeyMemo& memo = m_visitKeyMemo[isMain ? 0 : 1];
    if (IsTimeKind(kind))
        return TimeKeyOf(memo, visit.firstTime, kind);
    std::string_view source;
    if (kind == DataKind::Goal) {
        // The same key for every visit.
        source = std::string_view();
    } else if (kind == DataKind::VisitorReferringUrl || kind == DataKind::VisitorReferringSite ||
               kind == DataKind::VisitorSearchPhrase || kind == DataKind::VisitorSearchKeyword) {
        // Made of the visit's referrer alone (the search engine kind also
        // looks at the visit's landing pages, and the page kinds at its hits).
        if (visit.textRound != 0) {
            if (PooledText** entry = NumberedKey(memo, visit.textRound, visit.referrerId)) {
                if (*entry == &m_unknownMark) {
                    const std::string key = GetVisitKey(visit, kind, isMain);
                    *entry = key.empty() ? nullptr : PoolEntry(key);
                }
                return *entry;
            }
        }
        source = std::string_view(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
    } else if (kind == DataKind::VisitorSearchEngine) {
        // A search engine's key also says whether the visit landed on its
        // paid pages: a referrer that is no search gives no key whatever the
        // visit, one that is gives one of three keys by the landing state.
        if (visit.textRound != 0) {
            if (PooledText** entry = NumberedKey(memo, visit.textRound, visit.referrerId)) {
                if (*entry == nullptr)
                    return nullptr;
                if (*entry == &m_visitDependentMark) {
                    if (PooledText** stateKey = EngineStateKey(visit, isMain))
                        return *stateKey;
                }
                const std::string key = GetVisitKey(visit, kind, isMain);
                if (*entry == &m_unknownMark)
                    *entry = key.empty() ? nullptr : &m_visitDependentMark;
                return key.empty() ? nullptr : PoolEntry(key);
            }
        }
        const std::string key = GetVisitKey(visit, kind, isMain);
        return key.empty() ? nullptr : PoolEntry(key);
    } else if (kind == DataKind::VisitorPath && visit.textRound != 0) {
        // Made of the URLs of the visit's page views (a page repeated at once
        // counts once): a short path is remembered by the numbers of its URLs.
        constexpr int kNumberedPathPages = 8;
        std::string& b = m_sourceBuffer;
        b.clear();
        bool numbered = true;
        int pages = 0;
        uint32_t previous = kNoTextNumber;
        for (const PackedHit* hit = visit.hits.head; hit && numbered; hit = hit->next) {
            const HitFacts facts = FactsOf(*hit);
            if (!IsSuccessfulStatus(facts.status) || facts.hitClass != kHitClassPage)
                continue;
            const uint32_t url = hit->textIds[HitTextUrl];
            if (hit->textRound != visit.textRound || url == kNoTextNumber) {
                numbered = false;
            } else if (pages == 0 || url != previous) {
                previous = url;
                numbered = ++pages <= kNumberedPathPages;
                AppendBytesOf(b, url);
            }
        }
        if (numbered) {
            if (memo.pathRound != visit.textRound) {
                memo.keys.Clear();
                memo.pathRound = visit.textRound;
            }
            const std::size_t hash = SourceMemo::Hash(b);
            if (PooledText** found = memo.keys.Find(b, hash))
                return *found;
            const std::string source = b;
            return RememberKey(memo, source, GetVisitKey(visit, kind, isMain));
        }
        const std::string key = GetVisitKey(visit, kind, isMain);
        return key.empty() ? nullptr : PoolEntry(key);
    } else if (kind == DataKind::VisitorEntryPage || kind == DataKind::VisitorExitPage) {
        // Made of the URL of the visit's first or last page view; none
        // without a page view.
        const PackedHit* page = nullptr;
        for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
            const HitFacts facts = FactsOf(*hit);
            if (!IsSuccessfulStatus(facts.status) || facts.hitClass != kHitClassPage)
                continue;
            page = hit;
            if (kind == DataKind::VisitorEntryPage)
                break;
        }
        if (!page)
            return nullptr;
        if (page->textRound != 0) {
            if (PooledText** entry = NumberedKey(memo, page->textRound, page->textIds[HitTextUrl])) {
                if (*entry == &m_unknownMark) {
                    const std::string key = GetVisitKey(visit, kind, isMain);
                    *entry = key.empty() ? nullptr : PoolEntry(key);
                }
                return *entry;
            }
        }
        source = page->Record().Url();
    } else {
        const std::string key = GetVisitKey(visit, kind, isMain);
        return key.empty() ? nullptr : PoolEntry(key);
    }
    if (PooledText** found = memo.keys.Find(source, SourceMemo::Hash(source)))
        return *found;
    return RememberKey(memo, source, GetVisitKey(visit, kind, isMain));
}
