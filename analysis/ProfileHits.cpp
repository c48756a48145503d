/*
 * Answers questions about hits and visits by handing their fields to the profile's ignore lists,
 * goal masks and landing pages. The goal tests exist twice, for packed hits chained in a visit and
 * for hits in a span; both pass the same fields to the same mask matcher, so a change to one loop
 * belongs in the other. The profile-wide goal tests check the Enabled flag, which the single-goal
 * tests they call do not.
 */
#include "analysis/ProfileHits.h"

#include "processors/FilterEvaluation.h"
#include "foundation/TextUtils.h"
#include "processors/LogHit.h"
#include "processors/VisitRecord.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"
#include "settings/ProfileRecords.h"

bool IsLogHitIgnored(const CProfile& profile, const LogHit& hit)
{
    return profile.IsHitIgnored(hit.host, hit.clientIPv4, hit.referrer);
}

bool IsPackedHitIgnored(const CProfile& profile, PackedHitRecord hit)
{
    return profile.IsHitIgnored(hit.Text(PackedHost), hit.Get<uint32_t>(PackedClientIPv4),
                                hit.Text(PackedReferrer));
}

bool IsGoalReachedInVisit(const CConversionGoal& goal, std::string_view goalName, const CProfile* profile,
                          const VisitRecord& visit)
{
    // An empty name accepts any goal; the name is compared first, so a goal that was not asked for
    // costs no walk over the hits.
    if (!goalName.empty() && !EqualsNoCaseAscii(goalName, goal.Name))
        return false;
    for (const PackedHit* hit = visit.hits.head; hit != nullptr; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        if (MatchFileMasksWithQuery(profile, record.Url(), goal.FileMask, goal.CaseSensitive, goal.IncludeQuery,
                                    record.Query(),
                                    record.HitClass()))
            return true;
    }
    return false;
}

bool IsGoalReachedByHits(const CConversionGoal& goal, std::string_view goalName, const CProfile* profile,
                         std::span<const CachedHitFields> hits)
{
    if (!goalName.empty() && !EqualsNoCaseAscii(goalName, goal.Name))
        return false;
    for (const CachedHitFields& hit : hits) {
        if (MatchFileMasksWithQuery(profile, hit.url, goal.FileMask, goal.CaseSensitive, goal.IncludeQuery, hit.query,
                                    hit.hitClass))
            return true;
    }
    return false;
}

int MatchLandingPages(const CProfile& profile, const VisitRecord& visit, std::string_view searchEngine)
{
    if (!profile.TrackPaidSearchAndGoals || profile.LandingPages.empty())
        return 0;
    // Starting from the head keeps a reference when no hit is a page, so it stays null only for a
    // visit without hits.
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
    for (const CLandingPage& page : profile.LandingPages) {
        if (!page.Enabled)
            continue;
        const int match = page.Match(searchEngine, &profile, record.Url(), record.Query(), record.HitClass());
        // The strongest answer wins whatever the order of the pages: answers 1, 0, 2 give 2 and
        // end the loop, while 1, 0 give 1.
        if (match == 2)
            return 2;
        if (match == 1)
            result = 1;
    }
    return result;
}

bool IsGoalReachedInVisit(const CProfile& profile, const VisitRecord& visit, std::string_view goalName)
{
    // Goals that share the requested name are tried in turn until one is reached; a name that no
    // enabled goal has gives false.
    for (const CConversionGoal& goal : profile.Goals)
        if (goal.Enabled && IsGoalReachedInVisit(goal, goalName, &profile, visit))
            return true;
    return false;
}

bool IsGoalReachedByHits(const CProfile& profile, std::span<const CachedHitFields> hits, std::string_view goalName)
{
    for (const CConversionGoal& goal : profile.Goals)
        if (goal.Enabled && IsGoalReachedByHits(goal, goalName, &profile, hits))
            return true;
    return false;
}
