// Paid-search landing pages of a profile, tested on one page's path and query
// (the tests on the hits of a visit are the analysis's).

#include "foundation/TextUtils.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"
#include "settings/ProfileRecords.h"

#include <string>
#include <string_view>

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
