/*
 * Decides whether a client host or a referrer is on the user's lists. Each added entry is trimmed,
 * lower-cased and put into the cheapest structure that can match it: a hash set for whole texts, a
 * set of prefixes for referrers, or a list of masks tried one by one. The tests lower-case their
 * text the same way and try these structures in that order. Host answers can also be cached;
 * adding a host entry or clearing the lists empties this cache, so that no answer outlives the
 * entries it came from.
 */
#include "settings/IgnoreList.h"

#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"

#include <algorithm>

namespace {

constexpr std::size_t kBuckets = 2003;
constexpr std::size_t kMaxHostResults = 4006;
// Ends every entry in the signature, so that the single entry "ab" and the two entries "a" and "b"
// give different texts.
constexpr char kLineEnd = '\x01';

bool HasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kLineEnd;
    }
    return text;
}

}  // namespace

IgnoreLists::IgnoreLists() {
    m_exactHosts.reserve(kBuckets);
    m_exactReferrers.reserve(kBuckets);
    m_referrerPrefixes.reserve(kBuckets);
    m_hostResults.reserve(kBuckets);
}

IgnoreLists::~IgnoreLists() = default;

void IgnoreLists::AddHost(std::string_view entry) {
    const std::string trimmed = TrimCopy(entry);
    if (trimmed.empty()) return;
    // Kept as typed, blanks and case included, while matching uses the lower-cased copy. A
    // repeated entry is listed again here, though the set holds it once.
    m_hostLines.emplace_back(entry);
    std::string lower = LowerAsciiCopy(trimmed);
    if (HasWildcard(lower)) {
        m_hostMasks.push_back(std::move(lower));
    } else {
        m_exactHosts.insert(std::move(lower));
    }
    m_hostResults.clear();
}

void IgnoreLists::AddReferrer(std::string_view entry) {
    const std::string trimmed = TrimCopy(entry);
    if (trimmed.empty()) return;
    m_referrerLines.emplace_back(entry);
    std::string lower = LowerAsciiCopy(trimmed);
    const std::size_t wildcard = lower.find_first_of("*?");
    if (wildcard == std::string::npos) {
        m_exactReferrers.insert(std::move(lower));
    } else if (wildcard + 1 == lower.size() && lower.back() == '*' && wildcard > 0) {
        // The entry "shop*" has its first wildcard at 4 and 5 characters in all, so it becomes the
        // prefix "shop". A lone "*" stays a mask, as its prefix would be empty.
        lower.pop_back();
        const std::size_t length = lower.size();
        // Each distinct length is stored once, because a test makes one set lookup per length,
        // however many prefixes share it.
        if (std::find(m_referrerPrefixLengths.begin(), m_referrerPrefixLengths.end(), length) ==
            m_referrerPrefixLengths.end()) {
            m_referrerPrefixLengths.push_back(length);
        }
        m_referrerPrefixes.insert(std::move(lower));
    } else {
        m_referrerMasks.push_back(std::move(lower));
    }
}

void IgnoreLists::Clear() {
    m_hostLines.clear();
    m_referrerLines.clear();
    m_exactHosts.clear();
    m_exactReferrers.clear();
    m_hostMasks.clear();
    m_referrerMasks.clear();
    m_referrerPrefixLengths.clear();
    m_referrerPrefixes.clear();
    m_hostResults.clear();
}

bool IgnoreLists::IsHostIgnored(std::string_view host) {
    if (host.empty()) return false;
    const std::string lower = LowerAsciiCopy(host);
    if (m_hostCacheOn) {
        auto found = m_hostResults.find(lower);
        if (found != m_hostResults.end()) return found->second;
        // Emptied as a whole before the next answer goes in, so the cache holds at most 4007
        // answers.
        if (m_hostResults.size() > kMaxHostResults) m_hostResults.clear();
    }
    bool ignored = m_exactHosts.count(lower) != 0;
    if (!ignored) {
        for (const std::string& mask : m_hostMasks) {
            if (WildcardMatch(mask, lower, true)) {
                ignored = true;
                break;
            }
        }
    }
    if (m_hostCacheOn) m_hostResults.emplace(lower, ignored);
    return ignored;
}

bool IgnoreLists::IsReferrerIgnored(std::string_view referrer) const {
    if (referrer.empty()) return false;
    const std::string lower = LowerAsciiCopy(referrer);
    if (m_exactReferrers.count(lower) != 0) return true;
    for (std::size_t length : m_referrerPrefixLengths) {
        // A text shorter than the prefix cannot match. Otherwise its first characters are looked
        // up as a whole: "shopping" with length 4 finds "shop".
        if (length <= lower.size() && m_referrerPrefixes.count(lower.substr(0, length)) != 0) {
            return true;
        }
    }
    for (const std::string& mask : m_referrerMasks) {
        if (WildcardMatch(mask, lower, true)) return true;
    }
    return false;
}

void IgnoreLists::WriteSignature(CIniFile& ini, bool hostsOn, bool referrersOn) const {
    // The entries go in as typed and in list order, so a mere change of order or case also changes
    // the signature.
    if (hostsOn) ini.SetValue("IgnoreList.Hit.Host", "Hosts", JoinLines(m_hostLines), true);
    if (referrersOn) {
        ini.SetValue("IgnoreList.Hit.Referrer", "Referrers", JoinLines(m_referrerLines), true);
    }
}
