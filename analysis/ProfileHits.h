#pragma once

// What a profile decides about the hits and visits of an analysis: the
// global ignore lists applied to a hit, paid-search landing pages and
// conversion goals tested on the hits of a visit (or on hits read back from
// the analysis cache).

#include "processors/PackedHit.h"

#include <span>
#include <string_view>

class CConversionGoal;
class CProfile;
struct CachedHitFields;
struct LogHit;
struct VisitRecord;

// The global ignore lists name the hit's host (or its address) or its
// referrer (without query and fragment as the options strip them).
bool IsLogHitIgnored(const CProfile& profile, const LogHit& hit);
bool IsPackedHitIgnored(const CProfile& profile, PackedHitRecord hit);

// 0 when paid-search tracking is off or no landing page names the engine,
// 1 when landing pages of the engine exist but the visit's first page view
// (its first hit without page views) matches none, 2 when one matches.
int MatchLandingPages(const CProfile& profile, const VisitRecord& visit, std::string_view searchEngine);

// A hit of the visit (or of the hits read back from the analysis cache)
// matches the goal's masks. A goal name given that differs from the goal's
// (ASCII letter case ignored) gives false.
bool IsGoalReachedInVisit(const CConversionGoal& goal, std::string_view goalName, const CProfile* profile,
                          const VisitRecord& visit);
bool IsGoalReachedByHits(const CConversionGoal& goal, std::string_view goalName, const CProfile* profile,
                         std::span<const CachedHitFields> hits);

// An enabled goal of the profile (only the named one when a name is given) is reached.
bool IsGoalReachedInVisit(const CProfile& profile, const VisitRecord& visit, std::string_view goalName);
bool IsGoalReachedByHits(const CProfile& profile, std::span<const CachedHitFields> hits, std::string_view goalName);
