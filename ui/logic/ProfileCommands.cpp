/*
 * Saves and deletes profile files, tidies edited values and builds the texts and the address the
 * profile commands need. A profile with a path is saved back to it; one without gets the first
 * number, counted from 1, that is free of both a profile file and remains of an earlier profile.
 * The search for remains and the deletion both start from the profile's default cache path, so a
 * change to where caches or markers live must reach both.
 */
#include "ui/logic/ProfileCommands.h"

#include "foundation/FileUtils.h"
#include "foundation/HtmlUtils.h"
#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "platform/CacheLockFile.h"
#include "processors/AnalysisCache.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/WebServerSettings.h"
#include "ui/logic/Prompt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The files an analysis cache keeps beside itself.
constexpr const char* kCacheCompanions[] = {"", "-wal", "-shm", "-journal", ".lock"};

// lstat does not follow links, so even a dangling link counts as taken, matching the exclusive
// create, which refuses it too.
bool PathTaken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Something of an earlier profile with this number is still on disk.
bool LeftoversOf(const CProfile& probe)
{
    const std::string cache = probe.GetDefaultAnalysisCachePath();
    for (const char* suffix : kCacheCompanions)
        if (PathTaken(cache + suffix))
            return true;
    return PathTaken(GetAppDataFolder("WebServer") + "PublishedProfiles/" + probe.GetTitle() + ".pubpfl");
}

} // namespace

SaveProfileOutcome SaveProfileFile(CProfile& profile)
{
    SaveProfileOutcome outcome;
    const std::string folder = GetAppDataFolder("Profiles");
    if (!FolderExists(folder) && !CreateFolderPath(folder, 0700)) {
        outcome.result = SaveProfileResult::FolderFailed;
        return outcome;
    }
    // A profile saved before keeps its file and never enters the number search. The path is filled
    // in first so that a failure message can name it.
    if (!profile.Path.empty()) {
        outcome.path = profile.Path;
        if (!profile.SaveAs(profile.Path))
            outcome.result = SaveProfileResult::FileFailed;
        return outcome;
    }

    // Claim a number: the exclusive create fails when another profile took
    // the file in the meantime, and the save then replaces the empty
    // placeholder atomically.
    CProfile probe;
    // The probe takes each candidate path in turn, which leaves the caller's profile alone until a
    // number is claimed.
    probe.Options = profile.Options;
    // With 1.pfl present and no 2.pfl but a leftover cache of number 2, the loop passes over both
    // and claims 3.pfl.
    for (long n = 1;; ++n) {
        const std::string path = folder + std::to_string(n) + ".pfl";
        if (PathTaken(path))
            continue;
        probe.Path = path;
        if (LeftoversOf(probe))
            continue;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Another program created the file after the check above, so the next number is tried.
            // Other errors, such as a missing permission, would likely repeat for every number,
            // and without this return the loop might never end.
            if (errno == EEXIST)
                continue;
            outcome.path = path;
            outcome.result = SaveProfileResult::FileFailed;
            return outcome;
        }
        ::close(fd);
        outcome.path = path;
        // The empty placeholder must go after a failed save, or it would keep the number taken and
        // show up as a profile when the folder is listed.
        if (!profile.SaveAs(path)) {
            ::unlink(path.c_str());
            outcome.result = SaveProfileResult::FileFailed;
        }
        return outcome;
    }
}

bool SaveProfileWithMessages(CProfile& profile, void* owner)
{
    const SaveProfileOutcome outcome = SaveProfileFile(profile);
    switch (outcome.result) {
    case SaveProfileResult::Saved: return true;
    case SaveProfileResult::FolderFailed:
        ShowMessage(owner, "Profiles", "Cannot create profiles folder", PromptIcon::Warning);
        return false;
    case SaveProfileResult::FileFailed:
        ShowMessageNaming(owner, "Profiles", "Cannot save profile to file " + outcome.path, {outcome.path});
        return false;
    }
    // Reached only by a value outside the enumeration; it counts as not saved.
    return false;
}

void DeleteProfileFiles(const CProfile& profile)
{
    if (profile.Path.empty())
        return;
    // The .pfl file goes last: if deletion stops halfway, the file still holds its number, so no
    // new profile can take it over.
    DeletePublishedProfileMarker(profile);
    const std::string cache = profile.GetDefaultAnalysisCachePath();
    if (!cache.empty()) {
        // Inside the cache folder only, never through a link planted in its
        // place; a lock file that a running analysis holds stays with it.
        CAnalysisCache::DeleteCacheFile(cache);
        CacheLockFile::RemoveStale(CAnalysisCache::GetLockFileName(cache));
    }
    ::unlink(profile.Path.c_str());
}

std::string NormalizeProfileDomain(const std::string& domain)
{
    static const std::string scheme = "http://";
    std::string text = domain;
    for (std::size_t at = text.find(scheme); at != std::string::npos; at = text.find(scheme, at))
        text.erase(at, scheme.size());
    text = TrimCopy(text);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

void TidyEditedProfile(CProfile& profile)
{
    profile.Name = TrimCopy(profile.Name);
    profile.IndexFile = TrimCopy(profile.IndexFile);
    profile.Domain = NormalizeProfileDomain(profile.Domain);
    profile.MainLogSource.Normalize();
}

std::string MakeCopyProfileName(const std::string& name)
{
    return "Copy of " + name;
}

std::string DeleteProfileQuestion(const CProfile& profile)
{
    if (profile.Name.empty())
        return "Delete the profile?";
    return "Delete the profile \"" + profile.Name + "\"?";
}

std::string BuildUpdateCheckUrl(const std::string& page, const std::string& productVersion,
                                const std::string& fileVersion, const std::string& addonsPath)
{
    // Lower-casing comes before encoding so that it changes the text only, not the hex digits of
    // the escapes. The page must not carry a query of its own, as "?" is added here.
    std::string url = page + "?nvllite=" + UrlEncode(LowerAsciiCopy(productVersion + " (" + fileVersion + ")"));
    CIniFile addons(addonsPath);
    addons.ReadFile();
    for (int key = 0; key < addons.GetNumKeys(); ++key) {
        const std::string section = addons.GetKeyName(key);
        const std::string version = addons.GetValue(section, "Version");
        if (section.empty() || version.empty())
            continue;
        url += "&" + UrlEncode(LowerAsciiCopy(section)) + "=" + UrlEncode(LowerAsciiCopy(version));
    }
    return url;
}
