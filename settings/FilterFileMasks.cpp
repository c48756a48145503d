// File masks with the macros that ask the profile.
#include "settings/FilterMasks.h"

#include "foundation/Wildcard.h"
#include "settings/Profile.h"

namespace {

bool MatchPlainFileMask(std::string_view mask, std::string_view path, bool caseSensitive) {
    // "docs/*" and "/docs/*" both match "/docs/a.pdf".
    const bool anchored =
        !mask.empty() && (mask.front() == '*' || mask.front() == '/' || mask.front() == '?');
    // A lone "/" keeps its slash, so the root path is not reduced to an empty text.
    if (!anchored && path.size() > 1 && path.front() == '/') path.remove_prefix(1);
    return WildcardMatch(mask, path, caseSensitive);
}

}  // namespace

// The lambda's false means "try the next mask", not "no match for the list". With the list
// "%PageFiles% *.pdf" and the hit class for downloads, the macro fails and "*.pdf" is still tried.
bool MatchFileMasks(std::string_view path, std::string_view maskList, const CProfile* profile,
                    bool caseSensitive, int hitClass) {
    std::string pathText;  // the profile's tests take a string
    return ForEachMaskInList(maskList, [&](std::string_view mask) {
        const FileMaskMacro macro = GetFileMaskMacro(mask);
        switch (macro) {
            case FileMaskMacro::TrackedFiles:
            case FileMaskMacro::TrackingImage:
                // Without a profile these two macros match nothing; they are not tried as plain
                // masks either.
                if (profile == nullptr) return false;
                pathText.assign(path);
                return macro == FileMaskMacro::TrackedFiles
                           ? profile->IsTrackedFile(pathText)
                           : profile->IsTrackerImageRequest(pathText);
            case FileMaskMacro::PageFiles:
                if (hitClass != kHitClassUnknown) return hitClass == kHitClassPage;
                break;
            case FileMaskMacro::DownloadFiles:
                if (hitClass != kHitClassUnknown) return hitClass == kHitClassDownload;
                break;
            case FileMaskMacro::ImageFiles:
                if (hitClass != kHitClassUnknown) return hitClass == kHitClassImage;
                break;
            case FileMaskMacro::None:
                break;
        }
        return MatchPlainFileMask(mask, path, caseSensitive);
    });
}

bool MatchFileMasksWithQuery(const CProfile* profile, std::string_view path,
                             std::string_view maskList, bool caseSensitive, bool includeQuery,
                             std::string_view query, int hitClass) {
    std::string text;
    if (includeQuery && !query.empty()) {
        // A query already in the path is cut off before the separate one is added: path
        // "/a.asp?x=1" with query "y=2" is tested as "/a.asp?y=2".
        text.assign(path.substr(0, path.find('?')));
        text += '?';
        text += query;
    } else {
        text.assign(path);
    }
    if (MatchFileMasks(text, maskList, profile, caseSensitive, hitClass)) return true;
    if (profile == nullptr) return false;
    // The index page goes into the local text, so the caller's path stays as it was. The second
    // try uses the same list and hit class, so a class macro that failed before fails again; the
    // retry can only help masks and macros that look at the path.
    profile->AppendIndexFile(text);
    return MatchFileMasks(text, maskList, profile, caseSensitive, hitClass);
}
