#pragma once
// Client hosts and referrers whose hits an analysis drops before anything
// else sees them. The global options hold one object with an on/off switch
// per list; profiles ask it per log line.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CIniFile;

class IgnoreLists {
public:
    IgnoreLists();
    ~IgnoreLists();

    // Entries as the user writes them. An entry with '*' or '?' is a mask;
    // a referrer entry whose only wildcard is one '*' at its end is a prefix;
    // every other entry must equal the tested text. Entries are compared
    // after the ASCII letters of both sides are lower-cased. Blank entries
    // are ignored.
    void AddHost(std::string_view entry);
    void AddReferrer(std::string_view entry);
    // Removes every entry and every cached answer.
    void Clear();

    // A non-empty host name or dotted address that the host list names.
    bool IsHostIgnored(std::string_view host);
    // A non-empty referrer that the referrer list names.
    bool IsReferrerIgnored(std::string_view referrer) const;

    // Answers of earlier host tests are kept while the switch is on.
    void SetHostCache(bool on) { m_hostCacheOn = on; }
    bool IsHostCacheOn() const { return m_hostCacheOn; }
    // Empties the cached host answers (after every analysis).
    void ClearHostResults() { m_hostResults.clear(); }
    std::size_t GetHostResultCount() const { return m_hostResults.size(); }

    // Writes the lists into a settings signature, so that a change of them
    // invalidates cached results; a switched-off list writes nothing.
    void WriteSignature(CIniFile& ini, bool hostsOn, bool referrersOn) const;

    const std::vector<std::string>& GetHostLines() const { return m_hostLines; }
    const std::vector<std::string>& GetReferrerLines() const { return m_referrerLines; }

private:
    std::vector<std::string> m_hostLines;
    std::vector<std::string> m_referrerLines;
    std::unordered_set<std::string> m_exactHosts;
    std::unordered_set<std::string> m_exactReferrers;
    std::vector<std::string> m_hostMasks;
    std::vector<std::string> m_referrerMasks;
    std::vector<std::size_t> m_referrerPrefixLengths;
    std::unordered_set<std::string> m_referrerPrefixes;
    bool m_hostCacheOn = false;
    std::unordered_map<std::string, bool> m_hostResults;
};
