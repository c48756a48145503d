// Paid-search landing pages and conversion goals of a profile, tested on the
// hits of a visit.

#include "analysis/FilterEvaluation.h"
#include "analysis/VisitRecord.h"
#include "foundation/TextUtils.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"
#include "settings/ProfileRecords.h"

#include <string>
#include <string_view>

namespace {

} // namespace

int CLandingPage::Match(std::string_view searchEngine, const CProfile* profile, std::string_view path,
                        std::string_view query, int hitClass) const
{
    if (!EqualsNoCaseAscii(searchEngine, SearchEngine))
        return 0;
    int result = 0;
    if (!FileMask.empty()) {
        const std::string_view page = path.substr(0, path.find('?'));
        if (!MatchFileMasksWithQuery(profile, page, FileMask, FileMaskCaseSensitive, false, std::string_view(),
                                     hitClass))
            return 1;
        result = 2;
    }
    if (!ParameterName.empty()) {
        const std::string criterion =
            ParameterValue.empty() ? ParameterName : ParameterName + "=" + ParameterValue;
        return MatchQueryParameters(criterion, query, QueryCaseSensitive) ? 2 : 1;
    }
    return result;
}

bool CConversionGoal::IsReachedInVisit(std::string_view goalName, const CProfile* profile,
                                       const VisitRecord& visit) const
{
    if (!goalName.empty() && !EqualsNoCaseAscii(goalName, Name))
        return false;
    for (const PackedHit* hit = visit.hits.head; hit != nullptr; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        if (MatchFileMasksWithQuery(profile, record.Url(), FileMask, CaseSensitive, IncludeQuery, record.Query(),
                                    record.HitClass()))
            return true;
    }
    return false;
}

bool CConversionGoal::IsReachedByHits(std::string_view goalName, const CProfile* profile,
                                      std::span<const CachedHitFields> hits) const
{
    if (!goalName.empty() && !EqualsNoCaseAscii(goalName, Name))
        return false;
    for (const CachedHitFields& hit : hits) {
        if (MatchFileMasksWithQuery(profile, hit.url, FileMask, CaseSensitive, IncludeQuery, hit.query,
                                    hit.hitClass))
            return true;
    }
    return false;
}

int CProfile::MatchLandingPages(const VisitRecord& visit, std::string_view searchEngine) const
{
    if (!TrackPaidSearchAndGoals || LandingPages.empty())
        return 0;
    const PackedHit* reference = visit.hits.head;
    for (const PackedHit* hit = visit.hits.head; hit != nullptr; hit = hit->next) {
        if (hit->Record().HitClass() == kHitClassPage) {
            reference = hit;
            break;
        }
    }
    if (reference == nullptr)
        return 0;
    const PackedHitRecord record = reference->Record();
    int result = 0;
    for (const CLandingPage& page : LandingPages) {
        if (!page.Enabled)
            continue;
        const int match = page.Match(searchEngine, this, record.Url(), record.Query(), record.HitClass());
        if (match == 2)
            return 2;
        if (match == 1)
            result = 1;
    }
    return result;
}

bool CProfile::IsGoalReachedInVisit(const VisitRecord& visit, std::string_view goalName) const
{
    for (const CConversionGoal& goal : Goals)
        if (goal.Enabled && goal.IsReachedInVisit(goalName, this, visit))
            return true;
    return false;
}

bool CProfile::IsGoalReachedByHits(std::span<const CachedHitFields> hits, std::string_view goalName) const
{
    for (const CConversionGoal& goal : Goals)
        if (goal.Enabled && goal.IsReachedByHits(goalName, this, hits))
            return true;
    return false;
}
