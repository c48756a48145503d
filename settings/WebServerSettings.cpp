/*
 * Reads the report web server's settings from an INI file and answers what depends on them: how
 * many users may see a profile and at what address its report is found. GetProfileReportUrl loads
 * the settings afresh on each call and needs no earlier Load, whereas CountProfileUsers works on
 * the Users list that the last Load filled. Whether the server runs is not a setting: it is told
 * by a lock file in the same data folder. Deleting a marker uses no settings and works on the
 * folder directly.
 */
#include "settings/WebServerSettings.h"

#include "foundation/FileUtils.h"
#include "foundation/HtmlUtils.h"
#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "platform/NamedLock.h"
#include "platform/StagedFile.h"
#include "settings/DataFolder.h"
#include "settings/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

const char kCommon[] = "Common";
const char kUserPrefix[] = "User:";
// The name under which the server program announces that it runs.
const char kServerLockName[] = "Global\\{9075014C-C14F-4574-9016-04D6D7368C5F}";

} // namespace

bool IsValidServerUserName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool CWebServerSettings::Load(const std::string& path)
{
    CIniFile ini(path);
    ini.ReadFile();

    IPAddress = ini.GetValue(kCommon, "IPAddress", "127.0.0.1");
    // Current systems resolve "localhost" to the loopback address.
    ShowLocalhost = ini.GetValueI(kCommon, "ShowLocalhost", 1) > 0;
    // A port outside 1 to 65535 falls back to the default, so 0 or 70000 in the file both give
    // 9991.
    Port = ini.GetValueI(kCommon, "Port", kDefaultPort);
    if (Port < 1 || Port > 65535)
        Port = kDefaultPort;
    IISMode = ini.GetValueI(kCommon, "IISMode", 0) > 0;
    IISURL = ini.GetValue(kCommon, "IISURL", "");

    // A second Load replaces the users of the first instead of adding to them.
    Users.clear();
    for (int i = 0; i < ini.GetNumKeys(); ++i) {
        const std::string section = ini.GetKeyName(i);
        if (!section.starts_with(kUserPrefix))
            continue;
        CServerUser user;
        // sizeof counts the terminating null, so one is taken off: five characters are skipped and
        // "User:bob" gives "bob".
        user.Name = TrimCopy(std::string_view(section).substr(sizeof kUserPrefix - 1));
        // This also keeps blanks out of the names, which the blank-separated matching in
        // CountProfileUsers relies on.
        if (!IsValidServerUserName(user.Name))
            continue;
        user.AllProfiles = ini.GetValueI(section, "bAllProfiles", 0) > 0;
        Users.push_back(std::move(user));
    }
    return true;
}

bool CWebServerSettings::LoadDefault()
{
    return Load(GetAppDataFolder("WebServer") + "WebServer.cfg");
}

int CWebServerSettings::CountProfileUsers(const std::string& userList) const
{
    // The added blanks let the first and last names match as whole words: "Ann Bob" becomes " ann
    // bob ", where " bob " is found but " bo " is not.
    const std::string list = " " + LowerAsciiCopy(userList) + " ";
    int count = 0;
    for (const CServerUser& user : Users) {
        if (user.AllProfiles || list.find(" " + LowerAsciiCopy(user.Name) + " ") != std::string::npos)
            ++count;
    }
    return count;
}

std::string GetWebServerLockPath()
{
    return GetAppDataFolder("WebServer") + NamedLockFileName(kServerLockName);
}

bool IsWebServerRunning()
{
    return IsNamedLockHeld(GetWebServerLockPath());
}

std::string GetProfileReportUrl(const CProfile& profile, bool& running)
{
    CWebServerSettings settings;
    settings.LoadDefault();
    const std::string query = "/Report.aspx?id=" + UrlEncode(profile.GetTitle());
    if (settings.IISMode) {
        running = true;
        std::string base = settings.IISURL;
        // The query starts with a slash, so one at the end of the base is dropped to avoid a
        // double one.
        if (!base.empty() && base.back() == '/')
            base.pop_back();
        // The lower-case copy serves only the scheme test; the address keeps its own letter case.
        const std::string lower = LowerAsciiCopy(base);
        if (!lower.starts_with("http://") && !lower.starts_with("https://"))
            base = "http://" + base;
        return base + query;
    }
    running = IsWebServerRunning();
    const std::string host =
        settings.ShowLocalhost && settings.IPAddress == "127.0.0.1" ? std::string("localhost") : settings.IPAddress;
    return "http://" + host + ":" + std::to_string(settings.Port) + query;
}

bool DeletePublishedProfileMarker(const CProfile& profile)
{
    const std::string title = profile.GetTitle();
    if (title.empty())
        return false;
    // Only a marker inside the real folder is deleted: a link planted in the
    // folder's place never leads the delete into another folder, and a
    // folder at the marker's name is not the marker.
    const std::string folderPath = GetAppDataFolder("WebServer") + "PublishedProfiles";
    const int folder = OpenFolderNoFollow(folderPath);
    if (folder < 0) {
        // A missing folder holds no marker, which counts as success, and so does a plain file in
        // its place. A link, or a real folder that could not be opened, is a failure.
        struct stat there {};
        if (::lstat(folderPath.c_str(), &there) != 0)
            return errno == ENOENT;
        return !S_ISLNK(there.st_mode) && !S_ISDIR(there.st_mode);
    }
    const std::string name = title + ".pubpfl";
    struct stat there {};
    bool done;
    // The lookup and the delete both go through the open descriptor, so the folder's path is not
    // resolved again between them. A name too long for the file system cannot exist as a file, so
    // it counts as already gone.
    if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        done = !S_ISDIR(there.st_mode) && ::unlinkat(folder, name.c_str(), 0) == 0;
    else
        done = errno == ENOENT || errno == ENAMETOOLONG;
    ::close(folder);
    return done;
}
