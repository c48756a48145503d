/*
 * Parses code=Name lines into lookup tables for domains and countries. A country line that repeats
 * an earlier country's name is stored as an alias: the marker byte 0x01 plus the earlier code in
 * the name table, and a pair in the alias lists. Readers test for that marker to follow the alias
 * or to leave it out. There is no locking, so loading must not overlap with lookups from other
 * threads.
 */
#include "settings/Domains.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <fstream>
#include <sstream>

bool DomainTable::LoadFile(const std::string& path)
{
    Clear();
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    LoadText(text);
    return true;
}

// Region names are left alone, since they come from AddRegionName and not from the file; they
// survive a reload.
void DomainTable::Clear()
{
    m_names.clear();
    m_countries.clear();
    m_aliases.clear();
    m_aliasIndex.clear();
}

void DomainTable::LoadText(std::string_view text)
{
    Clear();
    m_names.reserve(400);
    // country name -> the first code that carried it
    std::unordered_map<std::string, std::string> countryByName;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line feed.
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = TrimCopy(text.substr(start, end - start));
        start = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string code = LowerAsciiCopy(std::string_view(line).substr(0, eq));
        const std::string name = line.substr(eq + 1);
        if (m_names.count(code))
            continue; // the first line of a code counts
        std::string value = name;
        bool alias = false;
        // eu and su get a name but are not counted as countries, so they are neither aliases nor
        // canonical codes.
        if (code.size() == 2 && code != "eu" && code != "su") {
            const auto earlier = countryByName.find(name);
            if (earlier != countryByName.end()) {
                // After uk=United Kingdom, the line gb=United Kingdom stores 0x01 + "uk" for gb.
                // The names must match exactly, letter case included.
                value = std::string(1, '\x01') + earlier->second;
                alias = true;
            } else {
                // Aliases are not entered here, so every alias points straight at a canonical code
                // and one step resolves it.
                countryByName.emplace(name, code);
            }
            // Aliases count as countries too, so IsCountryCode accepts gb as well as uk.
            m_countries.insert(code);
        }
        m_names.emplace(code, value);
        if (alias) {
            m_aliases.emplace_back(code, value.substr(1));
            m_aliasIndex.emplace(code, value.substr(1));
        }
    }
}

std::string DomainTable::GetDomainName(std::string_view code) const
{
    const auto found = m_names.find(std::string(code));
    if (found == m_names.end())
        return {};
    if (!found->second.empty() && found->second[0] == '\x01') {
        const auto canonical = m_names.find(found->second.substr(1));
        return canonical == m_names.end() ? std::string() : canonical->second;
    }
    return found->second;
}

void DomainTable::ResolveCountryAlias(std::string& code) const
{
    if (code.empty())
        return;
    // Up to six aliases are scanned in the list, more go through the hash index. Both give the
    // same answer, because LoadText fills them together and takes each code once.
    if (m_aliases.size() < 7) {
        for (const auto& [alias, canonical] : m_aliases) {
            if (alias == code) {
                code = canonical;
                return;
            }
        }
        return;
    }
    const auto found = m_aliasIndex.find(code);
    if (found != m_aliasIndex.end())
        code = found->second;
}

bool DomainTable::IsCountryCode(std::string_view code) const
{
    return code.size() == 2 && m_countries.count(std::string(code)) != 0;
}

const char* DomainTable::GetRegionName(std::string_view regionCode) const
{
    const auto found = m_regions.find(std::string(regionCode));
    return found == m_regions.end() ? nullptr : found->second.c_str();
}

std::vector<std::pair<std::string, std::string>> DomainTable::GetCountries() const
{
    std::vector<std::pair<std::string, std::string>> countries;
    for (const std::string& code : m_countries) {
        const auto found = m_names.find(code);
        // The marker byte shows an alias, whose country is already listed under its canonical
        // code.
        if (found == m_names.end() || (!found->second.empty() && found->second[0] == '\x01'))
            continue;
        countries.emplace_back(code, found->second);
    }
    // The set has no useful order; sorting the pairs orders them by code, which is unique.
    std::sort(countries.begin(), countries.end());
    return countries;
}
