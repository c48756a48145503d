#pragma once

// The settings of the report web server, read from WebServer/WebServer.cfg of
// the data folder. The server program writes that file; this system only reads
// it, to build the address of a published report and to count the users who
// may see a profile.

#include <cstdint>
#include <string>
#include <vector>

class CProfile;

// One user of the report web server. Password hashes and passwords of the
// file are the server's business: they are never read into memory here.
class CServerUser {
public:
    std::string Name;
    // The user may view every published profile.
    bool AllProfiles = false;

    bool operator==(const CServerUser&) const = default;
};

// True when the name is not empty and holds only 'A'-'Z', 'a'-'z', '0'-'9',
// '-', '.' and '_'.
bool IsValidServerUserName(const std::string& name);

class CWebServerSettings {
public:
    static constexpr int32_t kDefaultPort = 9991;

    bool Valid = true;
    std::string IPAddress = "127.0.0.1";
    int32_t Port = 10017;
    // Use "localhost" instead of "127.0.0.1" in report addresses.
    bool ShowLocalhost = false;
    // Reports are served by IIS under IISURL.
    bool IISMode = false;
    std::string IISURL;
    std::vector<CServerUser> Users;

    // Reads the file (a missing one reads as empty: defaults and no users).
    // Always true.
    bool Load(const std::string& path);
    // Load of <data folder>/WebServer/WebServer.cfg.
    bool LoadDefault();
    // Users who may view a profile whose web-server destination lists the
    // given blank-separated names (whole words, any letter case), plus the
    // users with access to every profile.
    int CountProfileUsers(const std::string& userList) const;
};

// Path of the lock file that the running server holds with flock (a shared
// lock for as long as it runs): <data folder>/WebServer/
// {9075014C-C14F-4574-9016-04D6D7368C5F}.lock.
std::string GetWebServerLockPath();
// True while the server program runs (it holds its lock file).
bool IsWebServerRunning();

// The address of a profile's report on the web server; running tells whether
// the server can serve it now (always true under IIS).
std::string GetProfileReportUrl(const CProfile& profile, bool& running);

// Deletes WebServer/PublishedProfiles/<title>.pubpfl of the data folder. False
// for a never-saved profile or when an existing marker cannot be deleted (a
// folder at its name, a link in the place of PublishedProfiles).
bool DeletePublishedProfileMarker(const CProfile& profile);
