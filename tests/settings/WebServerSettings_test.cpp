/*
 * Tests how the web server's settings are read and what the program derives from them: user
 * counts, report addresses, whether the server runs, and the markers of published profiles. Each
 * test that touches the disk first sets up a ScopedDataHome, and the configuration, lock file and
 * markers are then found under the application data folder. A changed configuration takes effect
 * at the next LoadDefault or address request.
 */
#include <gtest/gtest.h>

#include "foundation/FileUtils.h"
#include "platform/NamedLock.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/SettingsTestUtil.h"
#include "settings/WebServerSettings.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using nvltest::ScopedDataHome;
using nvltest::WriteFileBytes;

namespace {

// Replaces the whole file, so settings from an earlier call in the same test do not linger. A
// failed ASSERT leaves just this helper; the calling test carries on.
void WriteConfig(const std::string& text)
{
    const std::string folder = GetAppDataFolder("WebServer");
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFileBytes(folder + "WebServer.cfg", text));
}

} // namespace

TEST(WebServerSettings, DefaultsWithoutAFile)
{
    ScopedDataHome home;
    CWebServerSettings settings;
    // A new object starts with port 10017, and LoadDefault puts 9991 in its place. The different
    // numbers show that the load really ran, even though there is no file to read.
    EXPECT_EQ(settings.Port, 10017);
    EXPECT_TRUE(settings.LoadDefault());
    EXPECT_TRUE(settings.Valid);
    EXPECT_EQ(settings.IPAddress, "127.0.0.1");
    EXPECT_EQ(settings.Port, 9991);
    EXPECT_TRUE(settings.ShowLocalhost);
    EXPECT_FALSE(settings.IISMode);
    EXPECT_TRUE(settings.Users.empty());
}

TEST(WebServerSettings, UsersAndPorts)
{
    ScopedDataHome home;
    // Eight sections, of which four become users, in file order. Blanks around alice are trimmed.
    // The section [user:lower] is left out because the prefix is case-sensitive, and "two words"
    // and the empty name are not valid user names.
    WriteConfig("[Common]\nIPAddress=10.0.0.5\nPort=8080\nShowLocalhost=0\nIISMode=0\n"
                "[User:  alice  ]\nPasswordHash=abc\nbAllProfiles=0\n"
                "[user:lower]\nbAllProfiles=1\n"
                "[User:Bob]\nPassword=plain\n"
                "[User:two words]\nbAllProfiles=1\n"
                "[User:]\nbAllProfiles=1\n"
                "[User:Admin_1.x-y]\nbAllProfiles=1\n"
                "[User:ali]\nbAllProfiles=0\n");
    CWebServerSettings settings;
    settings.LoadDefault();
    EXPECT_EQ(settings.IPAddress, "10.0.0.5");
    EXPECT_EQ(settings.Port, 8080);
    EXPECT_FALSE(settings.ShowLocalhost);
    ASSERT_EQ(settings.Users.size(), 4u);
    EXPECT_EQ(settings.Users[0].Name, "alice");
    EXPECT_EQ(settings.Users[1].Name, "Bob");
    EXPECT_EQ(settings.Users[2].Name, "Admin_1.x-y");
    EXPECT_TRUE(settings.Users[2].AllProfiles);
    EXPECT_EQ(settings.Users[3].Name, "ali");

    // Alice and bob by whole word in any case, plus the admin; not ali.
    EXPECT_EQ(settings.CountProfileUsers("Alice bob"), 3);
    // With no names given, only the user who may see all profiles counts. The run-together
    // "alicebob" adds nobody, because names are matched as whole words.
    EXPECT_EQ(settings.CountProfileUsers(""), 1);
    EXPECT_EQ(settings.CountProfileUsers("alicebob"), 1);

    // Each value is out of range or not a number, and 99999999999 does not even fit 32 bits. The
    // object held 8080 before, so 9991 shows that a bad port falls back to the default and does
    // not leave the old value standing.
    for (const char* port : {"0", "-1", "65536", "99999999999", "abc"}) {
        WriteConfig(std::string("[Common]\nPort=") + port + "\n");
        settings.LoadDefault();
        EXPECT_EQ(settings.Port, 9991) << port;
    }
    WriteConfig("[Common]\nPort=65535\n");
    settings.LoadDefault();
    EXPECT_EQ(settings.Port, 65535);
}

TEST(WebServerSettings, UserNames)
{
    EXPECT_TRUE(IsValidServerUserName("a-b.c_D9"));
    // The bytes C3 A9 are one accented letter in UTF-8, so letters beyond ASCII are refused along
    // with blanks, slashes and colons.
    for (const char* bad : {"", "a b", "a/b", "\xc3\xa9", "a:b"})
        EXPECT_FALSE(IsValidServerUserName(bad)) << bad;
}

TEST(WebServerSettings, ReportUrls)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    // The title ends at the first dot, so ".x.pfl" is dropped. In the address the blank becomes +
    // and the accented letter's two bytes become %C3%A9.
    profile.Path = GetAppDataFolder("Profiles") + "My Site \xc3\xa9.x.pfl";
    // Starts as true so that the false checked below must have been set by the call.
    bool running = true;

    WriteConfig("[Common]\nShowLocalhost=1\n");
    EXPECT_EQ(GetProfileReportUrl(profile, running), "http://localhost:9991/Report.aspx?id=My+Site+%C3%A9");
    EXPECT_FALSE(running);

    WriteConfig("[Common]\nIPAddress=127.0.0.2\nShowLocalhost=1\nPort=81\n");
    EXPECT_EQ(GetProfileReportUrl(profile, running), "http://127.0.0.2:81/Report.aspx?id=My+Site+%C3%A9");

    // In IIS mode the address comes from IISURL, and running is reported as true with no server
    // started. The scheme is recognised in any case, and the slash at the end is not doubled.
    WriteConfig("[Common]\nIISMode=1\nIISURL=HTTPS://Example.com/reports/\n");
    running = false;
    EXPECT_EQ(GetProfileReportUrl(profile, running), "HTTPS://Example.com/reports/Report.aspx?id=My+Site+%C3%A9");
    EXPECT_TRUE(running);
    WriteConfig("[Common]\nIISMode=1\nIISURL=example.com//\n");
    EXPECT_EQ(GetProfileReportUrl(profile, running), "http://example.com//Report.aspx?id=My+Site+%C3%A9");
}

TEST(WebServerSettings, RunningServerHoldsItsLockFile)
{
    ScopedDataHome home;
    EXPECT_FALSE(IsWebServerRunning());
    fs::create_directories(GetAppDataFolder("WebServer"));
    // A lock held by the test's own process counts as a running server.
    ASSERT_TRUE(HoldNamedLock(GetWebServerLockPath()));
    EXPECT_TRUE(IsWebServerRunning());
    EXPECT_EQ(GetWebServerLockPath(), GetAppDataFolder("WebServer") + "{9075014C-C14F-4574-9016-04D6D7368C5F}.lock");
}

TEST(WebServerSettings, PublishedProfileMarker)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    // A profile without a path has no title to look for, so the call reports failure. A saved
    // profile whose marker is absent counts as success, since nothing is left to delete.
    EXPECT_FALSE(DeletePublishedProfileMarker(profile)) << "never saved";

    profile.Path = GetAppDataFolder("Profiles") + "site.pfl";
    EXPECT_TRUE(DeletePublishedProfileMarker(profile)) << "no marker";
    const std::string folder = GetAppDataFolder("WebServer") + "PublishedProfiles/";
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFileBytes(folder + "site.pubpfl", "x"));
    ASSERT_TRUE(WriteFileBytes(folder + "other.pubpfl", "x"));
    EXPECT_TRUE(DeletePublishedProfileMarker(profile));
    EXPECT_FALSE(fs::exists(folder + "site.pubpfl"));
    EXPECT_TRUE(fs::exists(folder + "other.pubpfl"));
}

TEST(WebServerSettings, PublishedProfileMarkerIsDeletedOnlyInsideItsFolder)
{
    // The title is the profile file's name up to its first '.', so it never
    // holds a '/' or a ".."; what stands at the folder's or the marker's
    // place is what could lead the delete astray.
    enum class Place { Marker, LinkAtMarker, FolderAtMarker, LinkAtFolder, FileAtFolder, Nothing };
    // A null profileName stands for a generated name of 250 letters, too long to write in the
    // table. The result is false where something other than a plain marker or a link to a file is
    // in the way, and true where the marker is gone or was not there.
    const struct {
        const char* what;
        const char* profileName;
        Place place;
        bool result;
    } cases[] = {
        {"a marker", "example.com.pfl", Place::Marker, true},
        {"a link at the marker", "site.pfl", Place::LinkAtMarker, true},
        {"a folder at the marker", "site.pfl", Place::FolderAtMarker, false},
        {"a link in the folder's place", "site.pfl", Place::LinkAtFolder, false},
        {"a file in the folder's place", "site.pfl", Place::FileAtFolder, true},
        {"no folder", "site.pfl", Place::Nothing, true},
        {"a title longer than a file name may be", nullptr, Place::Marker, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for every case, so that a link or folder from one case cannot affect the next.
        ScopedDataHome home;
        nvltest::TempDir outside;
        COptions options{COptions::DeferPreparation{}};
        CProfile profile;
        profile.Options = &options;
        profile.Path = GetAppDataFolder("Profiles") + (c.profileName ? c.profileName : std::string(250, 't') + ".pfl");
        const std::string title = profile.GetTitle();
        const std::string folder = GetAppDataFolder("WebServer") + "PublishedProfiles";
        const std::string marker = folder + "/" + title + ".pubpfl";
        // Bears the marker's own name where that is short enough, so a delete that followed the
        // folder link would hit this very file.
        const std::string kept = outside / (title.size() < 200 ? title + ".pubpfl" : std::string("long.pubpfl"));
        ASSERT_TRUE(WriteFileBytes(kept, "outside"));
        switch (c.place) {
        case Place::Marker:
            fs::create_directories(folder);
            // 250 letters plus ".pubpfl" make 257 bytes, more than the 255 that common file
            // systems allow, so this marker cannot be created and the case runs without one.
            if (title.size() < 200) {
                ASSERT_TRUE(WriteFileBytes(marker, "x"));
            }
            break;
        case Place::LinkAtMarker:
            fs::create_directories(folder);
            // The link points to the outside file. Deleting must remove the link itself and leave
            // its target alone.
            fs::create_symlink(kept, marker);
            break;
        case Place::FolderAtMarker:
            fs::create_directories(marker);
            break;
        case Place::LinkAtFolder:
            fs::create_directories(GetAppDataFolder("WebServer"));
            fs::create_directory_symlink(outside.Path(), folder);
            break;
        case Place::FileAtFolder:
            fs::create_directories(GetAppDataFolder("WebServer"));
            ASSERT_TRUE(WriteFileBytes(folder, "not a folder"));
            break;
        case Place::Nothing:
            break;
        }
        EXPECT_EQ(DeletePublishedProfileMarker(profile), c.result);
        // Holds for every case, whatever the result was: the file outside the folder keeps its
        // content.
        EXPECT_EQ(nvltest::ReadFileBytes(kept), "outside");
        if (c.place == Place::Marker || c.place == Place::LinkAtMarker) {
            std::error_code error;  // a name too long for the file system is no file either
            // symlink_status looks at the link itself and does not follow it, so a link left
            // behind would still be noticed. The error argument keeps the overlong name from
            // throwing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(marker, error)));
        }
        if (c.place == Place::FolderAtMarker) {
            EXPECT_TRUE(fs::is_directory(marker));
        }
    }
}
