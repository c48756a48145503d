// Saving and loading filters as INI keys.
#include "settings/Filter.h"

#include "foundation/IniFile.h"

namespace {

// Bounds the criteria read for one group, both for a stored count and for the search without one,
// so a damaged file cannot cause an endless load.
constexpr int kMaxCriteria = 10000;

// Builds full key names around a fixed prefix and suffix. It holds references, so both strings
// must outlive it.
class KeyNames {
public:
    KeyNames(const std::string& prefix, const std::string& suffix)
        : m_prefix(prefix), m_suffix(suffix) {}
    std::string operator()(const char* key) const { return m_prefix + key + m_suffix; }

private:
    const std::string& m_prefix;
    const std::string& m_suffix;
};

// Criterion prefixes extend the owner's prefix: "F1-" with index 2 gives "F1-Criteria2-", and its
// mask is then stored under "F1-Criteria2-Mask" plus the suffix. Save and LoadFields must agree on
// this form.
std::string CriterionPrefix(const std::string& prefix, std::size_t index) {
    return prefix + "Criteria" + std::to_string(index) + "-";
}

// Tells an absent key from one that holds 0, which GetValueI with a default of 0 cannot do.
bool HasValue(const CIniFile& ini, const std::string& section, const std::string& name) {
    return ini.FindValue(ini.FindKey(section), name) >= 0;
}

// Whether a single criterion of the given kind may stand in a group of the
// given kind: hit groups take hit-level kinds, visitor groups visitor kinds.
bool FitsGroup(int groupKind, int criterionKind) {
    if (groupKind == kFilterMultipleHits) {
        return !IsVisitorFilterKind(criterionKind) && criterionKind <= kLastFilterKind;
    }
    if (groupKind == kFilterMultipleVisitors) return IsVisitorFilterKind(criterionKind);
    return true;
}

}  // namespace

void CFilter::Save(CIniFile& ini, const std::string& section, const std::string& prefix,
                   const std::string& suffix, bool full) const {
    const KeyNames key(prefix, suffix);
    ini.SetValueI(section, key("FilterType"), FilterType);
    ini.SetValueI(section, key("FilterCriteria"), FilterCriteria);
    // A single filter and a group write different keys. FilterType, FilterCriteria and Enabled are
    // common to both.
    if (!IsGroup()) {
        ini.SetValueI(section, key("Filter"), Filter);
        ini.SetValue(section, key("Mask"), Mask);
        ini.SetValueI(section, key("CaseSensitive"), CaseSensitive ? 1 : 0);
        ini.SetValueI(section, key("IncludeQuery"), IncludeQuery ? 1 : 0);
        ini.SetValueI(section, key("IncludeVersion"), IncludeVersion ? 1 : 0);
        ini.SetValueI(section, key("SearchResultType"), SearchResultType);
    } else {
        if (full) ini.SetValueI(section, key("CriteriaCount"), static_cast<int>(Criteria.size()));
        std::size_t written = 0;
        for (const CFilter& criterion : Criteria) {
            if (!full && !criterion.Enabled) continue;
            // The number comes from the written criteria, not from the position in Criteria. If
            // the second of three is disabled, the short form writes numbers 0 and 1; a gap would
            // end the search in LoadFields early.
            criterion.Save(ini, section, CriterionPrefix(prefix, written), suffix, full);
            ++written;
        }
        ini.SetValue(section, key("FilterName"), FilterName);
    }
    ini.SetValueI(section, key("Enabled"), Enabled ? 1 : 0);
}

void CFilter::Load(const CIniFile& ini, const std::string& section, const std::string& prefix,
                   const std::string& suffix, const COptions* options) {
    // Only the outermost filter may be a group; LoadFields passes false for the criteria it reads.
    LoadFields(ini, section, prefix, suffix, options, true);
}

void CFilter::LoadFields(const CIniFile& ini, const std::string& section,
                         const std::string& prefix, const std::string& suffix,
                         const COptions* options, bool allowGroup) {
    const KeyNames key(prefix, suffix);
    FilterType = ini.GetValueI(section, key("FilterType"), 0);
    Filter = ini.GetValueI(section, key("Filter"), 0);
    FilterCriteria = ini.GetValueI(section, key("FilterCriteria"), 0);
    // Loading into a filter already in use replaces its criteria instead of adding to them.
    Criteria.clear();
    if (IsGroup() && allowGroup) {
        int count = 0;
        if (HasValue(ini, section, key("CriteriaCount"))) {
            count = ini.GetValueI(section, key("CriteriaCount"), 0);
            // A count out of range loads no criteria at all; it is not cut down to the limit.
            if (count < 0 || count > kMaxCriteria) count = 0;
        } else {
            // The short form has no count: take the criteria numbered from 0
            // for as long as they are there.
            while (count < kMaxCriteria &&
                   HasValue(ini, section,
                            CriterionPrefix(prefix, static_cast<std::size_t>(count)) +
                                "FilterType" + suffix)) {
                ++count;
            }
        }
        // A dropped criterion leaves no empty place, so a position in Criteria can be lower than
        // the number in the key.
        for (int n = 0; n < count; ++n) {
            const std::string criterionPrefix = CriterionPrefix(prefix, static_cast<std::size_t>(n));
            // Groups never nest: a criterion that is a group is dropped
            // without reading further into it.
            if (ini.GetValueI(section, criterionPrefix + "FilterCriteria" + suffix, 0) !=
                kFilterSingle) {
                continue;
            }
            CFilter criterion;
            criterion.LoadFields(ini, section, criterionPrefix, suffix, options, false);
            // A criterion whose kind does not suit the group is dropped silently, and the rest
            // still load.
            if (FitsGroup(FilterCriteria, criterion.Filter)) Criteria.push_back(std::move(criterion));
        }
    }
    FilterName = ini.GetValue(section, key("FilterName"), "");
    Enabled = ini.GetValueI(section, key("Enabled"), 1) > 0;
    Mask = ini.GetValue(section, key("Mask"), "");
    // A section without this key loads as case-sensitive, although a newly constructed CFilter
    // starts with false.
    CaseSensitive = ini.GetValueI(section, key("CaseSensitive"), 1) > 0;
    IncludeQuery = ini.GetValueI(section, key("IncludeQuery"), 0) > 0;
    IncludeVersion = ini.GetValueI(section, key("IncludeVersion"), 0) > 0;
    SearchResultType = ini.GetValueI(section, key("SearchResultType"), 0);
    // Must come last: it looks at Filter, FilterCriteria and Mask, which have to be loaded by
    // then.
    NormalizeCountryMask(options);
}
