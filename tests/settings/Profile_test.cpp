/*
 * Checks a profile from file to answers: saving and loading it, the reduced text that serves as
 * its signature, and what it derives for paths, URLs, dates, time zones and ignored hits. The
 * round trip tests fill a profile with unusual values through Populate, save it, load it into a
 * fresh object and compare the two with ExpectSameSettings. SignatureText and FullText write a
 * profile in its two forms, which lets a test tell a change that matters to the statistics from
 * one that does not. Tests that write files create a ScopedDataHome before they ask for the data
 * folder.
 */
#include <gtest/gtest.h>

#include "analysis/ProfileHits.h"
#include "processors/LogHit.h"
#include "processors/PackedHit.h"
#include "foundation/FileUtils.h"
#include "foundation/Globals.h"
#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/SettingsTestUtil.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <vector>
#include <string>

namespace fs = std::filesystem;
using nvltest::ReadFileBytes;
using nvltest::ScopedDataHome;
using nvltest::WriteFileBytes;

namespace {

// Texts of the settings this system stores beyond the classic keys may hold
// anything a user can type.
const std::string kOdd = " lead\\ing = [x] ;\ttab\r\nline2 \xc3\xa9 trail ";

// Builds a report destination with unusual values. The tag goes into the texts and the type into
// the port, so two destinations mixed up while saving or loading compare as different.
CReportDest MakeDest(int32_t type, const std::string& tag)
{
    CReportDest d;
    d.Type = type;
    // Tests that need an active destination must switch it on themselves; GetWebServerDest skips a
    // disabled entry in the list.
    d.Enabled = false;
    d.FTPPort = 2100 + type;
    d.FTPPassiveMode = true;
    d.RemoveOldFiles = false;
    d.CustomMailContents = true;
    d.DoNotAttach = true;
    d.OutputFolder = "/srv/" + tag;
    d.FTPPath = "/path " + tag;
    d.FTPServer = "ftp." + tag;
    d.FTPUserName = "user " + tag;
    // The spaces at both ends and the equals sign must survive the file. The part "pass=" is also
    // what the save test looks for in the raw bytes.
    d.FTPPassword = " pass=" + tag + " ";
    d.EmailAddress = tag + "@example.com";
    d.MailSubject = "Subject " + tag;
    d.MailMessage = kOdd + tag;
    d.AttachmentName = "att" + tag;
    d.WebServerUsers = "alice bob";
    d.CustomDashboard = true;
    d.Dashboard.ShowDashboard = false;
    // The empty last entry checks that a list keeps its length even when an item has no text.
    d.Dashboard.TableIds = {"3FC81B09-E98F-4DCD-84EB-ACFA39AFC8C5", "id " + tag, ""};
    d.IncludeDetailedLogData = false;
    CReportFormat& f = d.Format;
    f.Format = CReportFormat::PDF;
    f.CustomGeneral = true;
    f.CustomTitleOn = true;
    f.Language = "Deutsch";
    // Used without a tag, so the text really ends in a space; in MailMessage the tag follows that
    // space.
    f.Title = kOdd;
    f.CustomHtml = true;
    f.Style = 1;
    f.Layout = -1;
    f.CategoryLayout = 0;
    f.CustomPageExtensionOn = true;
    f.CustomIndexPageOn = true;
    f.VavavEvoduri = true;
    f.PageExtension = "php";
    f.IndexPageName = "home";
    f.CustomPdf = true;
    f.PageSize = 1;
    f.ShowContents = true;
    f.EmbeddedFonts = true;
    return d;
}

// Fills the fields for files, FTP and HTTP whatever the type is, so a caller can pick any type
// afterwards.
CLogSource MakeSource(int32_t type, const std::string& tag)
{
    CLogSource s;
    s.Source = type;
    // HTTP sources start disabled. Populate thereby gets one disabled source among three, which
    // SignatureForm depends on.
    s.SourceEnabled = type != CLogSource::HTTP;
    s.FilePath = "/var/log/" + tag + "/*.log;/x.log";
    s.FTPPath = "/logs/" + tag;
    s.FTPServer = "ftp.example.com";
    s.FTPUserName = "joe";
    // The tests search the saved file for "s3cret", and for "pwc", the HTTP password made from the
    // tag "c", so changing these texts would make that search meaningless.
    s.FTPPassword = "s3cret=" + tag;
    s.FTPPort = 2121;
    s.FTPPassiveMode = true;
    s.HTTPPath = "https://example.com/" + tag;
    s.HTTPUserName = "ann";
    s.HTTPPassword = "pw" + tag;
    s.ServerName = "web-" + tag;
    s.LogFormat.Format = CLogFormat::Apache;
    s.LogFormat.FormatSubType = 5;
    // Contains backslashes, quotes, percent signs and a semicolon, which a careless INI writer or
    // reader would cut or alter.
    s.LogFormat.CustomFormat = "%h %l %u %t \\\"%r\\\" %>s %b;x";
    s.LogFormat.FileNameIncludesDomain = true;
    s.LogFormat.FieldSeparator = 1;
    return s;
}

// A profile with every setting away from its default, as the editor leaves
// it after normalising.
void Populate(CProfile& p)
{
    p.CustomStart = 1000000000;
    // Larger than a 32-bit time on purpose: the field and the file keep the full value, and only
    // GetTimeRangeBounds limits it.
    p.CustomEnd = 5000000000LL;
    p.TimeRange = TimeRangeLastMonths;
    p.PeriodCount = 13;
    p.AdditionalTimeRanges = true;
    p.CacheAnalysisResults = false;
    p.RetrievePageTitles = true;
    p.CustomAnalysisSettings = true;
    CAnalysisSettings& a = p.AnalysisSettings;
    a.QueryMode = 4;
    a.QueryParameters = "sid  page";
    a.FileNameCase = 2;
    a.LowerCaseQueries = true;
    a.HostReporting = 2;
    a.SpidersAsVisitors = 1;
    // -3.75 has an exact binary form, so comparing for equality after the trip through text is
    // sound.
    a.CustomTimeOffset = -3.75;
    a.TimeZoneMode = 2;
    a.DateFormatMode = 2;
    a.FirstDayOfWeek = 2;
    a.CustomDateFormat = "dd.mm.yyyy";
    p.TrackPaidSearchAndGoals = true;
    CLandingPage page;
    page.Enabled = false;
    page.FileMask = "/ads/*";
    page.ParameterName = "src";
    page.ParameterValue = "p=c";
    page.SearchEngine = "Engine";
    page.FileMaskCaseSensitive = true;
    page.QueryCaseSensitive = true;
    // A default record stands after the changed one here and before it in Goals, so a swapped
    // order or a value carried over from the neighbouring record shows up.
    p.LandingPages = {page, CLandingPage()};
    CConversionGoal goal;
    goal.Enabled = false;
    goal.Name = kOdd;
    goal.FileMask = "/thanks.html %PageFiles%";
    goal.IncludeQuery = true;
    goal.CaseSensitive = true;
    p.Goals = {CConversionGoal(), goal};
    p.TrackingCode = true;
    p.TrackerImage = "/t.gif";
    p.MainLogSource = MakeSource(CLogSource::Multiple, "main");
    p.MainLogSource.Normalize();
    // Cleared once Normalize is done, so the name is empty whatever Normalize makes of it.
    p.MainLogSource.ServerName.clear();
    p.LogSources = {MakeSource(CLogSource::LocalFile, "a"), MakeSource(CLogSource::FTP, "b"),
                    MakeSource(CLogSource::HTTP, "c")};
    // The first source gets another log format than its neighbours, so a format read under the
    // wrong number is noticed.
    p.LogSources[0].LogFormat.Format = CLogFormat::IIS;
    p.LogSources[0].LogFormat.FormatSubType = 0;
    p.LogSources[0].LogFormat.CustomFormat.clear();
    p.LogSources[0].LogFormat.FileNameIncludesDomain = false;
    p.LogSources[0].LogFormat.FieldSeparator = 0;
    // Normalize may change fields according to the source type. The type, format, switch and
    // server name are put back afterwards, so its effect stays limited to the other fields.
    for (CLogSource& s : p.LogSources) {
        const int32_t type = s.Source;
        const CLogFormat format = s.LogFormat;
        const bool enabled = s.SourceEnabled;
        const std::string server = s.ServerName;
        s.Normalize();
        s.Source = type;
        s.LogFormat = format;
        s.SourceEnabled = enabled;
        s.ServerName = server;
    }
    // Needed for the server names of the sources to come back from the file: without load-balanced
    // logs they are not read.
    p.LoadBalancedLogs = true;
    p.MainReportDest = MakeDest(CReportDest::Multiple, "main");
    p.ReportDests = {MakeDest(CReportDest::Folder, "0"), MakeDest(CReportDest::WebServer, "1")};
    p.CustomReportContents = true;
    p.ShowGeneratedReport = false;
    p.PeriodCharts = true;
    p.ChartPeriod = 4;
    p.Name = "My Site";
    p.IndexFile = "default.aspx";
    p.Domain = "https://www.example.org";
    CTrackedFile tracked;
    tracked.Enabled = true;
    tracked.FileMask = "docs/*.pdf";
    p.TrackedFiles = {tracked, CTrackedFile()};
    p.DNSLookup = true;
}

} // namespace

// Readable failure output of the records.
void PrintTo(const CLogSource& s, std::ostream* os)
{
    *os << "{Source=" << s.Source << " Enabled=" << s.SourceEnabled << " File=" << s.FilePath
        << " FTP=" << s.FTPServer << "|" << s.FTPPath << "|" << s.FTPUserName << "|" << s.FTPPort << "|"
        << s.FTPPassiveMode << " HTTP=" << s.HTTPPath << "|" << s.HTTPUserName << " Server=" << s.ServerName
        << " Format=" << s.LogFormat.Format << "/" << s.LogFormat.FormatSubType << "/"
        << s.LogFormat.CustomFormat << "/" << s.LogFormat.FileNameIncludesDomain << "/"
        << s.LogFormat.FieldSeparator << "}";
}

namespace {

// Compares the settings one by one, so a failure names the field. Options, Path and FileSignature
// are left out because they belong to the object and its file; tests that care check them
// separately. A new setting must be added here and in Populate, or its loss in a file goes
// unnoticed.
void ExpectSameSettings(const CProfile& a, const CProfile& b)
{
    EXPECT_EQ(a.CustomStart, b.CustomStart);
    EXPECT_EQ(a.CustomEnd, b.CustomEnd);
    EXPECT_EQ(a.TimeRange, b.TimeRange);
    EXPECT_EQ(a.PeriodCount, b.PeriodCount);
    EXPECT_EQ(a.AdditionalTimeRanges, b.AdditionalTimeRanges);
    EXPECT_EQ(a.CacheAnalysisResults, b.CacheAnalysisResults);
    EXPECT_EQ(a.RetrievePageTitles, b.RetrievePageTitles);
    EXPECT_EQ(a.CustomAnalysisSettings, b.CustomAnalysisSettings);
    EXPECT_EQ(a.AnalysisSettings, b.AnalysisSettings);
    EXPECT_EQ(a.TrackPaidSearchAndGoals, b.TrackPaidSearchAndGoals);
    EXPECT_EQ(a.LandingPages, b.LandingPages);
    EXPECT_EQ(a.Goals, b.Goals);
    EXPECT_EQ(a.TrackingCode, b.TrackingCode);
    EXPECT_EQ(a.TrackerImage, b.TrackerImage);
    EXPECT_EQ(a.MainLogSource, b.MainLogSource);
    // ASSERT leaves this helper when the lengths differ, so the loop cannot index past the shorter
    // list. The calling test goes on.
    ASSERT_EQ(a.LogSources.size(), b.LogSources.size());
    for (size_t i = 0; i < a.LogSources.size(); ++i)
        EXPECT_EQ(a.LogSources[i], b.LogSources[i]) << "source " << i;
    EXPECT_EQ(a.LoadBalancedLogs, b.LoadBalancedLogs);
    EXPECT_EQ(a.MainReportDest, b.MainReportDest);
    ASSERT_EQ(a.ReportDests.size(), b.ReportDests.size());
    for (size_t i = 0; i < a.ReportDests.size(); ++i)
        EXPECT_EQ(a.ReportDests[i], b.ReportDests[i]) << "destination " << i;
    EXPECT_EQ(a.CustomReportContents, b.CustomReportContents);
    EXPECT_EQ(a.ShowGeneratedReport, b.ShowGeneratedReport);
    EXPECT_EQ(a.PeriodCharts, b.PeriodCharts);
    EXPECT_EQ(a.ChartPeriod, b.ChartPeriod);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.IndexFile, b.IndexFile);
    EXPECT_EQ(a.Domain, b.Domain);
    EXPECT_EQ(a.TrackedFiles, b.TrackedFiles);
    EXPECT_EQ(a.DNSLookup, b.DNSLookup);
}

// The reduced form, which leaves out what does not affect the statistics, such as the name and
// passwords. Nothing is written to disk.
std::string SignatureText(const CProfile& p)
{
    CIniFile ini;
    p.Write(ini, false);
    return ini.WriteText();
}

// The complete form, passwords included, used to see whether two profiles would store the same
// text.
std::string FullText(const CProfile& p)
{
    CIniFile ini;
    p.Write(ini, true);
    return ini.WriteText();
}

} // namespace

TEST(Profile, EverySettingSurvivesSaveRestartAndLoad)
{
    ScopedDataHome home;
    COptions options;
    options.Load();
    CProfile original;
    original.Options = &options;
    Populate(original);
    const std::string path = GetAppDataFolder("Profiles") + "site.pfl";
    ASSERT_TRUE(original.SaveAs(path));
    EXPECT_EQ(original.Path, path);
    EXPECT_EQ(original.FileSignature, GetFileSignature(path));

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Just the owner may read or write the file. The mask 0777 removes the file type bits that
    // st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds scrambled passwords";
    const std::string text = ReadFileBytes(path);
    for (const char* secret : {"s3cret", "pwc", "pass="})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    // A new process: the options read the key again, a fresh profile reads the file.
    g_passwordScrambleKey = "something else";
    // The key in memory was just replaced, so the passwords can only come out right if Load brings
    // back the stored key. Without the replacement a key that was never stored would go unnoticed.
    COptions restarted;
    restarted.Load();
    CProfile loaded;
    loaded.Options = &restarted;
    loaded.Load(path);
    ExpectSameSettings(original, loaded);
    EXPECT_EQ(loaded.Path, path);
    EXPECT_EQ(loaded.FileSignature, original.FileSignature);
    // Also catches a value that the writer emits but ExpectSameSettings does not compare.
    EXPECT_EQ(FullText(loaded), FullText(original));

    // Single sources of each type keep their own keys.
    for (int32_t type : {CLogSource::LocalFile, CLogSource::FTP, CLogSource::HTTP}) {
        CProfile single;
        single.Options = &options;
        Populate(single);
        // The settings made for several sources are taken back: the list is emptied, and the
        // server name is cleared because it is not read without load-balanced logs.
        single.LoadBalancedLogs = false;
        single.LogSources.clear();
        single.MainLogSource = MakeSource(type, "m");
        single.MainLogSource.ServerName.clear();
        // MakeSource leaves HTTP disabled, so the switch is set for the three types alike.
        single.MainLogSource.SourceEnabled = true;
        single.MainLogSource.Normalize();
        single.MainReportDest = MakeDest(CReportDest::FTP, "single");
        single.ReportDests.clear();
        ASSERT_TRUE(single.SaveAs(path));
        CProfile back;
        back.Options = &options;
        back.Load(path);
        ExpectSameSettings(single, back);
    }
}

TEST(Profile, FileWithoutKeysReadsAsTheConstructorsValues)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    CProfile fresh;
    fresh.Options = &options;
    CProfile loaded;
    loaded.Options = &options;
    // The file does not exist. Load still completes, gives the name, index file and domain
    // fallback values and leaves the signature empty.
    loaded.Load(GetAppDataFolder("Profiles") + "missing.pfl");
    EXPECT_EQ(loaded.Name, "Profile");
    EXPECT_EQ(loaded.IndexFile, "index.htm");
    EXPECT_EQ(loaded.Domain, "www.example.com");
    // Those three fallbacks differ from what the constructor sets, so they are evened out before
    // the remaining settings are compared.
    loaded.Name = fresh.Name;
    loaded.IndexFile = fresh.IndexFile;
    loaded.Domain = fresh.Domain;
    ExpectSameSettings(fresh, loaded);
    EXPECT_EQ(fresh.MainReportDest.OutputFolder, GetAppDataFolder("Report"));
    EXPECT_TRUE(fresh.CacheAnalysisResults);
    EXPECT_TRUE(fresh.ShowGeneratedReport);
    EXPECT_EQ(fresh.ChartPeriod, 2);
    EXPECT_EQ(fresh.TrackerImage, "/nvl_tracker.gif");
    EXPECT_EQ(loaded.FileSignature, "");

    // A reload of a changed file leaves fields without keys as they were.
    Populate(loaded);
    const std::string path = GetAppDataFolder("") + "min.pfl";
    fs::create_directories(GetAppDataFolder(""));
    ASSERT_TRUE(WriteFileBytes(path, "[Profile]\nName=Other\n"));
    // Load does not reset the object first. With a file that holds just a name, the two goals and
    // the time range from Populate stay, so a caller who wants a clean state needs a new profile.
    loaded.Load(path);
    EXPECT_EQ(loaded.Name, "Other");
    EXPECT_EQ(loaded.Goals.size(), 2u);
    EXPECT_EQ(loaded.TimeRange, TimeRangeLastMonths);
}

TEST(Profile, ReadingClassicKeys)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    const std::string path = GetAppDataFolder("") + "p.pfl";
    fs::create_directories(GetAppDataFolder(""));
    // Each call overwrites the same file and reads it into a new profile, so no case sees values
    // of an earlier one. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    auto load = [&](const std::string& text) {
        EXPECT_TRUE(WriteFileBytes(path, text));
        auto p = std::make_unique<CProfile>();
        p->Options = &options;
        p->Load(path);
        return p;
    };

    // Outer spaces, the http scheme and both closing slashes go. With https the scheme is kept, as
    // it tells MakeAbsoluteUrl which one to use.
    EXPECT_EQ(load("[General]\nDomain= http://www.x.com// \n")->Domain, "www.x.com");
    EXPECT_EQ(load("[General]\nDomain=https://x.com/\n")->Domain, "https://x.com");

    // A count above 10000 or below 0 gives an empty list and is not cut to the limit. With a count
    // of exactly 10000 the sources are created even though the file has no keys for them.
    EXPECT_TRUE(load("[Logs]\nSource=3\nLogSourceCount=10001\n")->LogSources.empty());
    EXPECT_TRUE(load("[Logs]\nSource=3\nLogSourceCount=-1\n")->LogSources.empty());
    EXPECT_EQ(load("[Logs]\nSource=3\nLogSourceCount=10000\n")->LogSources.size(), 10000u);

    auto p = load("[Profile]\nPath=/old/%AppDataPath%/x.log\n"
                  "[Logs]\nSource=0\nFilePath=/new.log\nLogFormat-Format=1\n");
    // The Path key in the Profile section wins over FilePath in the Logs section when both exist.
    // The placeholder is replaced in the middle of the text, without a closing slash of its own.
    EXPECT_EQ(p->MainLogSource.FilePath, "/old/" + RemoveBackslash(GetAppDataFolder("")) + "/x.log");
    EXPECT_EQ(p->MainLogSource.LogFormat.FormatSubType, 1) << "sub-type read as 1 when absent";

    p = load("[Logs]\nSource=0\nFilePath=%AppPath%/logs/a.log\n[ReportDestinations]\nFolder=%AppDataPath%/R\n");
    EXPECT_EQ(p->MainLogSource.FilePath, RemoveBackslash(GetProgramSubFolder("")) + "/logs/a.log");
    EXPECT_EQ(p->MainReportDest.OutputFolder, RemoveBackslash(GetAppDataFolder("")) + "/R");

    // Source=3 selects several sources, whose keys end in their number. Source 0 is an FTP source
    // with a switch of 5, which counts as on, and a password text that was never scrambled.
    p = load("[Logs]\nSource=3\nLogSourceCount=2\nSource0=1\nSourceEnabled0=5\nFTPPassword0=123\n"
             "ServerName0=ignored\nSource1=0\nSourceEnabled1=0\nLoadBalancedLogs=0\n");
    ASSERT_EQ(p->LogSources.size(), 2u);
    EXPECT_TRUE(p->LogSources[0].SourceEnabled);
    EXPECT_EQ(p->LogSources[0].FTPPassword, "") << "a tampered password reads as empty";
    // No port is given in the file, so the usual FTP port applies.
    EXPECT_EQ(p->LogSources[0].FTPPort, 21);
    EXPECT_EQ(p->LogSources[0].ServerName, "") << "server names only with load-balanced logs";
    EXPECT_FALSE(p->LogSources[1].SourceEnabled);
}

TEST(Profile, SignatureForm)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile a;
    a.Options = &options;
    Populate(a);
    CProfile b;
    // b starts as an equal copy, so a later difference in the text can only come from the field
    // changed in between.
    b.CopyFrom(a);
    EXPECT_EQ(SignatureText(a), SignatureText(b));
    EXPECT_EQ(FullText(a), FullText(b));

    // Name, passwords, disabled sources and report settings do not change it.
    b.Name = "Another name";
    b.LogSources[1].FTPPassword = "changed";
    b.LogSources[2].HTTPPath = "https://elsewhere/";
    // Guards the step above: the changed HTTP path may only be ignored because this source is
    // disabled.
    ASSERT_FALSE(b.LogSources[2].SourceEnabled);
    b.MainReportDest.OutputFolder = "/elsewhere";
    b.ShowGeneratedReport = !b.ShowGeneratedReport;
    EXPECT_EQ(SignatureText(a), SignatureText(b));
    EXPECT_NE(FullText(a), FullText(b));

    const std::string sig = SignatureText(a);
    EXPECT_EQ(sig.find("Name=My Site"), std::string::npos);
    EXPECT_EQ(sig.find("LogSourceCount"), std::string::npos);
    EXPECT_EQ(sig.find("Password"), std::string::npos);
    // Enabled sources are numbered from 0 over the written ones.
    EXPECT_NE(sig.find("Source0=0"), std::string::npos);
    // The sources left are the local file, type 0, and the FTP source, type 1. The disabled HTTP
    // source takes up no number.
    EXPECT_NE(sig.find("Source1=1"), std::string::npos);
    EXPECT_EQ(sig.find("Source2="), std::string::npos);

    // What changes the statistics changes the signature.
    b.CopyFrom(a);
    // Goal 1 is disabled in Populate and its mask still counts, unlike the settings of a disabled
    // log source.
    b.Goals[1].FileMask = "/other.html";
    EXPECT_NE(SignatureText(a), SignatureText(b));
    b.CopyFrom(a);
    b.AnalysisSettings.FileNameCase = 1;
    EXPECT_NE(SignatureText(a), SignatureText(b));
    b.CopyFrom(a);
    b.TimeRange = TimeRangeAll;
    EXPECT_NE(SignatureText(a), SignatureText(b));
}

TEST(Profile, CopyFromKeepsPathAndSignature)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile a;
    a.Options = &options;
    Populate(a);
    a.Path = "/a.pfl";
    a.FileSignature = "1 2";
    CProfile b;
    b.Path = "/b.pfl";
    b.FileSignature = "3 4";
    // Takes over the settings and the options pointer, so both profiles then share one options
    // object. Path and FileSignature stay, because b remains tied to its own file.
    b.CopyFrom(a);
    ExpectSameSettings(a, b);
    EXPECT_EQ(b.Options, &options);
    EXPECT_EQ(b.Path, "/b.pfl");
    EXPECT_EQ(b.FileSignature, "3 4");
}

TEST(Profile, SaveFailuresAndNewFiles)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    CProfile p;
    p.Options = &options;
    p.Name = "x";
    // SaveAs does not create missing folders. When it fails, Path and FileSignature keep their old
    // values, so the profile does not claim a file that was never written.
    EXPECT_FALSE(p.SaveAs(GetAppDataFolder("") + "no/such/folder/x.pfl"));
    EXPECT_EQ(p.Path, "");
    EXPECT_EQ(p.FileSignature, "");

    // Unlike SaveAs, this creates the folder it needs, then appends a number to the given name,
    // beginning with 1.
    ASSERT_TRUE(p.SaveAsNewFile("Profile"));
    EXPECT_EQ(p.Path, GetAppDataFolder("Profiles") + "Profile1.pfl");
    // A data folder that the save had to create is private to its owner.
    struct stat st {};
    ASSERT_EQ(stat(RemoveBackslash(GetAppDataFolder("")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CProfile q;
    q.Options = &options;
    ASSERT_TRUE(q.SaveAsNewFile("Profile"));
    EXPECT_EQ(q.Path, GetAppDataFolder("Profiles") + "Profile2.pfl");
    // Once Profile1.pfl is gone the next new profile takes number 1 again although 2 exists. A
    // file name is therefore unique at one moment but may return later for another profile.
    fs::remove(p.Path);
    CProfile r;
    r.Options = &options;
    ASSERT_TRUE(r.SaveAsNewFile("Profile"));
    EXPECT_EQ(r.Path, GetAppDataFolder("Profiles") + "Profile1.pfl");
    // The base name must not lead out of the profile folder, name a hidden file or be empty.
    for (const char* bad : {"../evil", ".hidden", "a/b", ""})
        EXPECT_FALSE(r.SaveAsNewFile(bad)) << bad;
}

TEST(Profile, TextsAndPaths)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    options.LogCacheFolder = "/cache/LogCache/";
    CProfile p;
    p.Options = &options;
    // A profile that was never saved has no path, and so neither a title nor a place for its
    // cache.
    EXPECT_EQ(p.GetTitle(), "");
    EXPECT_EQ(p.GetDefaultAnalysisCachePath(), "");
    p.Path = "/x.y/Profiles/a.b.pfl";
    // The title ends at the first dot, while the cache name below drops just the last extension.
    // Using the title for caches would make two names such as a.b and a.c share one file.
    EXPECT_EQ(p.GetTitle(), "a");
    // One cache per profile file: the whole name up to its extension.
    const struct {
        const char* path;
        const char* cache;
    } caches[] = {
        {"/x.y/Profiles/a.b.pfl", "/cache/LogCache/AnalysisCache/a.b.db"},
        {"/x.y/Profiles/example.com.pfl", "/cache/LogCache/AnalysisCache/example.com.db"},
        {"/x.y/Profiles/example.org.pfl", "/cache/LogCache/AnalysisCache/example.org.db"},
        {"/x.y/Profiles/plain.pfl", "/cache/LogCache/AnalysisCache/plain.db"},  // unchanged name
        {"/x.y/Profiles/noext", "/cache/LogCache/AnalysisCache/noext.db"},
    };
    for (const auto& c : caches) {
        p.Path = c.path;
        EXPECT_EQ(p.GetDefaultAnalysisCachePath(), c.cache) << c.path;
    }
    p.Path = "/x.y/Profiles/a.b.pfl";

    p.Domain = " https://WWW.Example.COM ";
    // The leading space hides the scheme from the test, so it stays in the result; lowering the
    // case and trimming still happen.
    EXPECT_EQ(p.GetDomainHost(), "https://www.example.com") << "the scheme test comes before the trim";
    p.Domain = "https://WWW.Example.COM";
    EXPECT_EQ(p.GetDomainHost(), "www.example.com");
    p.Domain = "http://a.b";
    EXPECT_EQ(p.GetDomainHost(), "a.b");

    bool absolute = false;
    p.Domain = "www.x.com";
    // The second argument reports whether the given URL was already absolute, not whether the
    // result is. A domain without a scheme gets http, and a missing slash is added between the two
    // parts.
    EXPECT_EQ(p.MakeAbsoluteUrl("page.htm", &absolute), "http://www.x.com/page.htm");
    EXPECT_FALSE(absolute);
    EXPECT_EQ(p.MakeAbsoluteUrl("/page.htm"), "http://www.x.com/page.htm");
    p.Domain = "https://www.x.com";
    EXPECT_EQ(p.MakeAbsoluteUrl("page.htm"), "https://www.x.com/page.htm");
    EXPECT_EQ(p.MakeAbsoluteUrl("ftp://f/a", &absolute), "ftp://f/a");
    EXPECT_TRUE(absolute);
    // Without a domain a path stays a path, never "http:///page.htm".
    for (const char* blank : {"", "  "}) {
        p.Domain = blank;
        EXPECT_EQ(p.MakeAbsoluteUrl("/page.htm", &absolute), "/page.htm");
        // The flag was true after the ftp case above, so this also shows that the call writes
        // false and does not just leave it alone.
        EXPECT_FALSE(absolute);
    }

    p.MainLogSource.FilePath = "/a.log";
    EXPECT_EQ(p.GetLogSourceText(), "/a.log");
    p.MainLogSource.Source = CLogSource::Multiple;
    // The numbers are the source types: 0 is a local file, 2 HTTP and 1 FTP. The text joins the
    // enabled ones with a semicolon and a space, and an FTP source shows as server and path
    // without the user name.
    p.LogSources = {MakeSource(0, "a"), MakeSource(2, "b"), MakeSource(1, "c")};
    p.LogSources[1].SourceEnabled = false;
    p.LogSources[2].SourceEnabled = true;
    EXPECT_EQ(p.GetLogSourceText(), "/var/log/a/*.log;/x.log; ftp://ftp.example.com/logs/c");

    EXPECT_EQ(p.GetWebServerDest(), nullptr);
    p.MainReportDest.Type = CReportDest::WebServer;
    EXPECT_EQ(p.GetWebServerDest(), &p.MainReportDest);
    p.MainReportDest.Type = CReportDest::Multiple;
    p.ReportDests = {MakeDest(CReportDest::WebServer, "off"), MakeDest(CReportDest::Folder, "f"),
                     MakeDest(CReportDest::WebServer, "on")};
    p.ReportDests[1].Enabled = true;
    // The first list entry is a web server but disabled, and the folder entry is enabled but of
    // another type, so neither is taken.
    EXPECT_EQ(p.GetWebServerDest(), nullptr);
    p.ReportDests[2].Enabled = true;
    // The result points into the profile's own list and not to a copy, so it must not be used
    // after the list is replaced.
    EXPECT_EQ(p.GetWebServerDest(), &p.ReportDests[2]);
}

TEST(Profile, PageUrls)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile p;
    p.Options = &options;
    p.IndexFile = "index.htm";
    // Holds an input and what each of the two opposite operations makes of it. Normalizing drops
    // the index file and closes a folder path with a slash; appending puts the index file back
    // after a closing slash.
    struct Case {
        const char* in;
        const char* normalized;
        const char* appended;
    };
    // The path ends at "?" or "#", and what follows is kept. A last part with a dot counts as a
    // file and gets no slash, the index name is matched with its case, and texts without a slash
    // stay unchanged.
    const Case cases[] = {
        {"/a/index.htm?x=1", "/a/?x=1", "/a/index.htm?x=1"},
        {"/a/b", "/a/b/", "/a/b"},
        {"/a/b.html", "/a/b.html", "/a/b.html"},
        {"/a/Index.htm", "/a/Index.htm", "/a/Index.htm"},
        {"/a/?x=1", "/a/?x=1", "/a/index.htm?x=1"},
        {"/a/b#frag", "/a/b/#frag", "/a/b#frag"},
        {"/", "/", "/index.htm"},
        {"nopath", "nopath", "nopath"},
        {"", "", ""},
        {"?q", "?q", "?q"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        p.NormalizePageUrl(text);
        EXPECT_EQ(text, c.normalized) << c.in;
        // Ties the two methods together: a URL is normal exactly when NormalizePageUrl leaves it
        // alone.
        EXPECT_EQ(p.IsNormalPageUrl(c.in), text == c.in) << c.in;
        text = c.in;
        p.AppendIndexFile(text);
        EXPECT_EQ(text, c.appended) << c.in;
    }
    // Buffers stay within 2048 characters.
    std::string longPath = "/" + std::string(2045, 'a') + "/";
    // The path has 1 + 2045 + 1 = 2047 characters. With "index.htm" it would reach 2056, so it is
    // left as it is and not cut.
    std::string copy = longPath;
    p.AppendIndexFile(copy);
    EXPECT_EQ(copy, longPath);
    // Again 2047 characters, this time without a closing slash. Adding one would give 2048, which
    // is already too long.
    longPath = "/" + std::string(2046, 'a');
    p.NormalizePageUrl(longPath);
    EXPECT_EQ(longPath.size(), 2047u);
}

TEST(Profile, TrackedFilesAndTrackerImage)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile p;
    p.Options = &options;
    p.IndexFile = "index.htm";
    CTrackedFile docs;
    docs.Enabled = true;
    // The missing leading slash must not matter, since request paths begin with one.
    docs.FileMask = "docs/*";
    p.TrackedFiles = {docs};
    EXPECT_TRUE(p.IsTrackedFile("/docs/a.pdf"));
    p.TrackedFiles[0].FileMask = "/docs/*";
    EXPECT_TRUE(p.IsTrackedFile("/docs/a.pdf"));
    p.TrackedFiles[0].FileMask = "/Docs/*";
    EXPECT_FALSE(p.IsTrackedFile("/docs/a.pdf")) << "case-sensitive";
    // A request for a folder is tried once more with the index file added, so "/dir/" is found by
    // a mask that names "/dir/index.htm".
    p.TrackedFiles[0].FileMask = "/dir/index.htm";
    EXPECT_TRUE(p.IsTrackedFile("/dir/")) << "retried with the index page";
    p.TrackedFiles[0].Enabled = false;
    EXPECT_FALSE(p.IsTrackedFile("/dir/index.htm"));

    p.TrackerImage = "/nvl_tracker.gif";
    // The image name matches, but the tracking code is still off.
    EXPECT_FALSE(p.IsTrackerImageRequest("/nvl_tracker.gif"));
    p.TrackingCode = true;
    EXPECT_TRUE(p.IsTrackerImageRequest("/nvl_tracker.gif?x=1"));
    // The image may lie in any folder and carry a query, but the case must agree and the name must
    // stand in the path. Behind a question mark it does not count.
    EXPECT_TRUE(p.IsTrackerImageRequest("/sub/nvl_tracker.gif"));
    EXPECT_FALSE(p.IsTrackerImageRequest("/NVL_tracker.gif"));
    EXPECT_FALSE(p.IsTrackerImageRequest("/x?/nvl_tracker.gif"));
}

TEST(Profile, TimeZoneOffset)
{
    COptions options{COptions::DeferPreparation{}};
    options.UseSystemTimeZone = false;
    options.CustomTimeZoneHours = 2.0;
    CProfile p;
    p.Options = &options;
    // The offset is in seconds with the sign turned round: 2 hours ahead gives -7200, and -5.5
    // hours further down gives 19800.
    EXPECT_EQ(GetTimeZoneOffset(p), -7200);
    p.AnalysisSettings.TimeZoneMode = 2;
    p.AnalysisSettings.CustomTimeOffset = -5.5;
    EXPECT_EQ(GetTimeZoneOffset(p), -7200) << "custom settings off";
    p.CustomAnalysisSettings = true;
    EXPECT_EQ(GetTimeZoneOffset(p), 19800);
}

// Four threads save ten profiles each under the same base name. Finding a free number and claiming
// it must be one step, or two threads could pick the same number and one profile would be lost.
TEST(Profile, ConcurrentNewFilesNeverShareANumber)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10;
    std::vector<std::string> paths[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the thread runs. Each thread
        // appends just to its own list, so the lists need no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                CProfile p;
                p.Options = &options;
                p.Name = "T" + std::to_string(t) + "-" + std::to_string(i);
                if (p.SaveAsNewFile("Site"))
                    paths[t].push_back(p.Path);
            }
        });
    }
    // The lists may be read only after the threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    // A path given out twice is stored once in the set, so fewer than 40 entries reveal a shared
    // number.
    std::set<std::string> all;
    for (const auto& list : paths) {
        EXPECT_EQ(list.size(), static_cast<size_t>(kPerThread));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    // Different paths alone do not prove that the contents are right. Each profile has its own
    // name, so a file overwritten by another thread shows up as a missing name.
    std::set<std::string> names;
    for (const std::string& path : all) {
        CProfile loaded;
        loaded.Options = &options;
        loaded.Load(path);
        names.insert(loaded.Name);
    }
    EXPECT_EQ(names.size(), all.size()) << "every file holds its own profile";
}

TEST(Profile, IgnoredHits)
{
    COptions options{COptions::DeferPreparation{}};
    options.IgnoreList.AddHost("bad.example.com");
    options.IgnoreList.AddHost("10.0.0.*");
    options.IgnoreList.AddReferrer("http://spam.example/*");
    options.StripReferrerQuery = true;
    CProfile p;
    p.Options = &options;

    LogHit hit;
    hit.Reset();
    // From here on the host is in the ignore list, so the answer depends on the switch alone.
    std::strcpy(hit.host, "bad.example.com");
    EXPECT_FALSE(IsLogHitIgnored(p, hit)) << "lists are used only while their switches are on";
    options.IgnoreHostsOn = true;
    options.IgnoreReferrersOn = true;
    EXPECT_TRUE(IsLogHitIgnored(p, hit));

    // A resolved name is tried by its address as well.
    std::strcpy(hit.host, "good.example.com");
    hit.clientIPv4 = 0x0500000A; // 10.0.0.5
    EXPECT_TRUE(IsLogHitIgnored(p, hit));
    hit.clientIPv4 = 0x0500000B; // 11.0.0.5
    EXPECT_FALSE(IsLogHitIgnored(p, hit));

    std::strcpy(hit.referrer, "http://spam.example/page?x=1");
    EXPECT_TRUE(IsLogHitIgnored(p, hit));
    std::strcpy(hit.referrer, "http://fine.example/?http://spam.example/");
    EXPECT_FALSE(IsLogHitIgnored(p, hit)) << "the query is stripped before the test";

    // A hit packed into a visit gives the same answers.
    std::strcpy(hit.referrer, "");
    hit.clientIPv4 = 0x0500000A;
    // The packed form is built from the current fields and has to be given back with
    // FreePackedHit. The address is the one part that matches, so it must survive the packing.
    PackedHit* packed = MakePackedHit(hit);
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(IsPackedHitIgnored(p, packed->Record()));
    FreePackedHit(packed);
    // Without an address just the host name remains, and it is in no list. The hit is packed again
    // because the earlier record has been freed.
    hit.clientIPv4 = 0;
    packed = MakePackedHit(hit);
    EXPECT_FALSE(IsPackedHitIgnored(p, packed->Record()));
    FreePackedHit(packed);
}

TEST(Profile, DateTexts)
{
    COptions options{COptions::DeferPreparation{}};
    options.UseSystemDateFormat = false;
    options.CustomDateFormat = "mm/dd/yyyy";
    CProfile p;
    p.Options = &options;
    const int64_t time = 1709208000; // 2024-02-29 12:00:00
    // Noon comes out as noon below, so FormatDate treats the time as UTC and adds no zone offset.
    EXPECT_EQ(p.FormatDate(time, false), "02/29/2024");
    EXPECT_EQ(p.FormatDate(time, true), "02/29/2024 12:00:00");
    p.AnalysisSettings.DateFormatMode = 2;
    p.AnalysisSettings.CustomDateFormat = "dd.mm.yyyy";
    EXPECT_EQ(p.FormatDate(time, false), "02/29/2024") << "custom settings off";
    p.CustomAnalysisSettings = true;
    EXPECT_EQ(p.FormatDate(time, false), "29.02.2024");
    // Mode 0 follows the global option, which now asks for the system's format. That text depends
    // on the machine, so it is kept for comparison and not written out here.
    p.AnalysisSettings.DateFormatMode = 0;
    options.UseSystemDateFormat = true;
    const std::string system = p.FormatDate(time, false);
    p.AnalysisSettings.DateFormatMode = 1;
    // With the global option off again, an equal text can only come from mode 1 itself.
    options.UseSystemDateFormat = false;
    EXPECT_EQ(p.FormatDate(time, false), system) << "mode 1 is the system's short date";
}

TEST(Profile, MalformedFilesLoadWithoutHarm)
{
    ScopedDataHome home;
    COptions options{COptions::DeferPreparation{}};
    fs::create_directories(GetAppDataFolder(""));
    const std::string path = GetAppDataFolder("") + "bad.pfl";
    // The texts cover counts beyond the limits, texts where numbers belong, numbers too large for
    // their type, NaN and infinity, broken escapes, bytes that are not UTF-8, a last line without
    // an end and a byte order mark.
    const char* texts[] = {
        "[Goals]\nCount=99999999999\n[LandingPages]\nCount=-5\n[TrackedFiles]\nCount=10001\n",
        "[ReportDestinations]\nCount=3\nDashboardItemCount0=-1\nDashboardItemCount=2147483647\n",
        "[TimeRange]\nKind=abc\nCount=--1\nStart=99999999999999999999999\nEnd=-99999999999999999999999\n",
        "[Analysis]\nCustomTimeOffset=nan\nQueryParameters=\\\nTrackerImage=\\x\\\n",
        "[Analysis]\nCustomTimeOffset=1e308\nCustomAnalysisSettings=1\nTimeZoneMode=2\n",
        "[Analysis]\nCustomTimeOffset=-inf\n",
        "[Logs]\nSource=3\nLogSourceCount=2\nSource0=2\nHTTPPassword0=\xff\xfe\n[General]\nDomain=http://",
        "\xef\xbb\xbf[Profile]\r\nName=\xc3\xa9\r\n",
    };
    for (const char* text : texts) {
        ASSERT_TRUE(WriteFileBytes(path, text));
        CProfile p;
        p.Options = &options;
        p.Load(path);
        EXPECT_LE(p.Goals.size(), static_cast<size_t>(CProfile::kMaxListCount));
        EXPECT_LE(p.LandingPages.size(), static_cast<size_t>(CProfile::kMaxListCount));
        EXPECT_LE(p.TrackedFiles.size(), static_cast<size_t>(CProfile::kMaxListCount));
        EXPECT_LE(p.MainReportDest.Dashboard.TableIds.size(), static_cast<size_t>(CProfile::kMaxListCount));
        int64_t start = 0, end = 0;
        // Called for bounds that may come from nonsense values. The results are not compared; the
        // call just has to return.
        p.GetTimeRangeBounds(1700000000, start, end);
        // A NaN let through here would also never compare equal to itself in the round trip below.
        EXPECT_EQ(p.AnalysisSettings.CustomTimeOffset, 0.0) << "offsets that are no hours are refused";
        GetTimeZoneOffset(p);
        // Whatever was read can be written again and read back the same.
        ASSERT_TRUE(p.SaveAs(path));
        // Compares with what p made of the bad text, not with the text itself: a value may be
        // replaced on the first load but must then stay the same.
        CProfile again;
        again.Options = &options;
        again.Load(path);
        ExpectSameSettings(p, again);
    }
}

// Every file named after a profile fits the file system: a long file name
// gives a shorter storage name that keeps its start and stays apart from
// every other long name; a name that fits stays as it is.
TEST(ProfileStorageName, LongNamesGiveStorageNamesThatFit)
{
    const std::string accent = "\xc3\xa9";  // two bytes
    // A kept name may have up to 240 bytes. The longest ending, ".db.new-journal", has 15, and 240
    // + 15 is exactly the 255 bytes many file systems allow for a name; 241 would be one too many.
    const struct {
        const char* what;
        std::string name;  // the profile file's name without ".pfl"
        bool kept;
    } cases[] = {
        {"short", "site", true},
        {"the longest kept", std::string(240, 's'), true},
        {"one byte more", std::string(241, 's'), false},
        {"worked once before", std::string(247, 's'), false},
        {"past any file name", std::string(300, 's'), false},
        {"characters across the cut", std::string(1, 'a') + [&] {
             std::string t;
             // The single "a" in front makes the two-byte characters start at odd positions, so a
             // cut after an even number of bytes would fall inside one of them.
             for (int i = 0; i < 150; ++i)
                 t += accent;
             return t;
         }(), false},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CProfile profile;
        // Just the path text is used and no file is created, so even a name too long for a real
        // file can be tested.
        profile.Path = "/profiles/" + c.name + ".pfl";
        const std::string storage = profile.GetStorageName();
        EXPECT_LE(storage.size(), CProfile::kMaxStorageNameBytes);
        // The longest file made from it.
        EXPECT_LE((storage + ".db.new-journal").size(), 255u);
        if (c.kept) {
            EXPECT_EQ(storage, c.name);
        } else {
            EXPECT_EQ(storage.compare(0, 200, c.name, 0, 200), 0) << "keeps its start";
            // An unchanged result means the name was valid UTF-8 already, so the shortening did
            // not leave half a character.
            EXPECT_EQ(MakeValidUtf8(storage), storage) << "cut inside a character";
        }
        // The names of 241, 247 and 300 letters begin alike, so their storage names must differ in
        // a part that depends on the whole name. Otherwise two profiles would use the same files.
        EXPECT_TRUE(seen.insert(storage).second) << "shared with another name";
        // The same name gives the same storage name every time.
        EXPECT_EQ(profile.GetStorageName(), storage);
    }
    // Two long names that differ only past the cut stay apart.
    CProfile a, b;
    // Both names have 261 bytes and differ in the last one alone, far behind the part that can be
    // kept.
    a.Path = "/profiles/" + std::string(260, 'x') + "a.pfl";
    b.Path = "/profiles/" + std::string(260, 'x') + "b.pfl";
    EXPECT_NE(a.GetStorageName(), b.GetStorageName());
}
