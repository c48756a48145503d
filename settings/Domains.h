#pragma once

// Top-level domains and country codes read from Domains.cfg: display names of
// domains and countries, the set of two-letter codes that are countries, and
// country aliases (a later country line with the name of an earlier one, such
// as gb after uk, becomes that code's alias).
//
// Line format: code=Name. The code is lower-cased; blanks around '=' are kept
// as part of the code or the name, so the file has none.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class DomainTable {
public:
    // Replaces the lists by the file's lines; false (and empty lists) when the
    // file cannot be read.
    bool LoadFile(const std::string& path);
    // The same for the text of such a file.
    void LoadText(std::string_view text);
    void Clear();

    // The name of a domain or country code (exact key: callers pass lower
    // case); for an alias the name of its canonical code; empty when unknown.
    std::string GetDomainName(std::string_view code) const;
    // Replaces an alias code by its canonical code; other codes stay.
    void ResolveCountryAlias(std::string& code) const;
    // True for a two-character code that names a country.
    bool IsCountryCode(std::string_view code) const;
    // The name of a region code, or null. Loading fills no region names.
    const char* GetRegionName(std::string_view regionCode) const;
    // For a component that provides region names (none does yet).
    void AddRegionName(std::string_view regionCode, std::string_view name)
    {
        m_regions.insert_or_assign(std::string(regionCode), std::string(name));
    }

    // Every country code that is not an alias, with its name, ordered by code.
    std::vector<std::pair<std::string, std::string>> GetCountries() const;

    int32_t GetAliasCount() const { return static_cast<int32_t>(m_aliases.size()); }
    std::size_t GetDomainCount() const { return m_names.size(); }

private:
    // code -> name, or 0x01 + canonical code for an alias
    std::unordered_map<std::string, std::string> m_names;
    std::unordered_set<std::string> m_countries;
    // alias -> canonical, in file order (scanned while short) and indexed
    std::vector<std::pair<std::string, std::string>> m_aliases;
    std::unordered_map<std::string, std::string> m_aliasIndex;
    std::unordered_map<std::string, std::string> m_regions;
};
