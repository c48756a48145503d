#include "settings/Referrer.h"

#include "foundation/TextUtils.h"

#include <ctime>

void StripQueryAndFragment(std::string& text, bool stripQuery, bool stripFragment)
{
    if ((!stripQuery && !stripFragment) || text.empty())
        return;
    const std::size_t query = text.rfind('?');
    const std::size_t fragment = text.rfind('#');
    if (stripQuery && stripFragment) {
        if (fragment != std::string::npos)
            text.resize(fragment);
        const std::size_t q = text.rfind('?');
        if (q != std::string::npos)
            text.resize(q);
        return;
    }
    if (stripQuery) {
        if (query != std::string::npos && fragment != std::string::npos && query < fragment)
            text.erase(query, fragment - query);
        else if (query != std::string::npos)
            text.resize(query);
        return;
    }
    if (fragment != std::string::npos)
        text.resize(fragment);
}

std::size_t ApplyVersionSep(std::string& text, bool includeVersion)
{
    const std::size_t at = text.find(kVersionSep);
    if (at == std::string::npos)
        return at;
    if (includeVersion)
        text.replace(at, kVersionSep.size(), " ");
    else
        text.resize(at);
    return at;
}

std::string MakePrefetcherName(std::string_view browserName)
{
    if (browserName.empty() || browserName.size() > 497)
        return "Prefetcher";
    std::string name(browserName);
    ApplyVersionSep(name, false);
    name += " Prefetcher";
    return name;
}

std::string FormatDateText(int64_t time, bool withTime, bool useSystemFormat, std::string_view customFormat)
{
    const auto t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    std::string pattern = useSystemFormat ? std::string("%Y-%m-%d") : ConvertDateFormatToStrftime(customFormat);
    if (withTime)
        pattern += " %H:%M:%S";
    if (pattern.empty())
        return {};
    // '#' after '%' means "no leading zero": strftime does not know it, so
    // those fields are formatted one by one.
    std::string out;
    char buffer[128];
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        bool noZero = false;
        std::size_t j = i + 1;
        if (pattern[j] == '#' && j + 1 < pattern.size()) {
            noZero = true;
            ++j;
        }
        const char spec[3] = {'%', pattern[j], '\0'};
        const std::size_t n = std::strftime(buffer, sizeof buffer, spec, &tm);
        std::string_view field(buffer, n);
        if (noZero) {
            while (field.size() > 1 && field.front() == '0')
                field.remove_prefix(1);
        }
        out.append(field);
        i = j;
    }
    if (out.size() > 127)
        out.assign(CutUtf8(out, 127));
    return out;
}
