/*
 * Checks how COptions reads Main.cfg, falls back to defaults and writes the file back. The tests
 * that touch the disk place a Main.cfg in a temporary data home, call Load and compare the fields;
 * the saving tests then read the file again as text, as an ini file or through a new COptions.
 * ReportContentsNum gets special care: without a usable number in the file it is derived from the
 * file's modification time, which ExpectedAltIndex computes independently.
 */
#include <gtest/gtest.h>

#include "foundation/IniFile.h"
#include "settings/Options.h"
#include "settings/SettingsTestUtil.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using nvltest::ReadFileBytes;
using nvltest::ScopedDataHome;
using nvltest::WriteFileBytes;

namespace {

// Seeds one step of a linear congruential generator with the file time plus 879 and maps the upper
// bits to 0..21; the unsigned arithmetic wraps modulo 2^32. Time 0 gives 879 * 214013 + 2531011 =
// 190648438, whose upper half is 2909, and 2909 % 22 = 5. The mask matters once bit 31 is set:
// time 1700000000 has the upper half 64101, which becomes 31333 and again gives 5, where the
// unmasked value would give 15.
int32_t ExpectedAltIndex(int64_t modTime)
{
    uint32_t state = static_cast<uint32_t>(modTime) + 879u;
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>(((state >> 16) & 0x7FFFu) % 22u);
}

// The nanoseconds are zero, so the file carries exactly the second that ExpectedAltIndex is given.
void SetModTime(const std::string& path, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(Options, DefaultsAfterLoadWithoutMainCfg)
{
    ScopedDataHome home;
    COptions options;
    // Values that differ from the defaults, set before Load, prove that Load itself restores them
    // and does not merely leave what the constructor put there.
    options.VisitTimeout = 99;
    options.ReportLanguage = "Other";
    options.Load();
    EXPECT_EQ(options.VisitTimeout, 30);
    EXPECT_EQ(options.ReportLanguage, "English");
    EXPECT_EQ(options.DNSCacheMaxAge, 7);
    EXPECT_EQ(options.DNSThreadLimit, 50);
    EXPECT_TRUE(options.DNSReminder);
    EXPECT_TRUE(options.DNSCacheExpiry);
    EXPECT_EQ(options.DefaultRowsTables, 50);
    EXPECT_EQ(options.DefaultRowsChartType0, 10);
    EXPECT_EQ(options.DefaultRowsDailyCharts, 6);
    EXPECT_EQ(options.HtmlCategoryLayout, 1);
    EXPECT_EQ(options.PageExtension, "htm");
    EXPECT_EQ(options.IndexPageName, "index");
    EXPECT_EQ(options.CustomDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(options.PageExtensions, "asp aspx cfm htm html jsp php shtm shtml");
    EXPECT_EQ(options.LogCacheFolder, home.DataFolder() + "LogCache/");
    EXPECT_TRUE(options.ChartControlAllowed);
    EXPECT_FALSE(options.LocalMachineLockdown);
    // No Main.cfg: its last-write time counts as 0.
    EXPECT_EQ(options.ReportContentsNum, ExpectedAltIndex(0));
    // The literal pins the formula too, so a mistake shared by ExpectedAltIndex and the tested
    // code would show.
    EXPECT_EQ(options.ReportContentsNum, 5);
}

TEST(Options, MainCfgValues)
{
    ScopedDataHome home;
    COptions options;
    // The path depends on the data home, so it is asked for after home exists.
    const std::string mainCfg = COptions::GetMainConfigPath();
    EXPECT_EQ(mainCfg, home.DataFolder() + "Config/Main.cfg");

    // This file uses CRLF line ends and the next one plain LF; both have to parse, with no
    // carriage return left in the language name.
    ASSERT_TRUE(WriteFileBytes(mainCfg, "[ReportFormat]\r\nReportLanguage=Deutsch\r\nReportContentsNum=17\r\n"
                                        "[General]\r\nShowClassicHTMLCharts=1\r\n"));
    options.Load();
    EXPECT_EQ(options.ReportLanguage, "Deutsch");
    EXPECT_EQ(options.ReportContentsNum, 17);
    EXPECT_FALSE(options.ChartControlAllowed);

    // A negative number behaves as a missing one: an index from the file time
    // that stays the same while the file keeps its time.
    ASSERT_TRUE(WriteFileBytes(mainCfg, "[ReportFormat]\nReportContentsNum=-3\n[General]\nShowClassicHTMLCharts=0\n"));
    SetModTime(mainCfg, 1700000000);
    COptions second;
    second.ChartControlAllowed = false; // the start-up test said no
    second.Load();
    EXPECT_EQ(second.ReportContentsNum, ExpectedAltIndex(1700000000));
    EXPECT_EQ(GetPoweredAltIndex(), ExpectedAltIndex(1700000000));
    EXPECT_FALSE(second.ChartControlAllowed) << "ShowClassicHTMLCharts=0 keeps the start-up result";
    // A fresh object keeps its chart control flag on with the same file, so the false above came
    // from the caller. The unchanged file time gives the same index again.
    COptions third;
    third.Load();
    EXPECT_TRUE(third.ChartControlAllowed);
    EXPECT_EQ(third.ReportContentsNum, second.ReportContentsNum);
}

TEST(Options, ReportLanguageThatLeavesItsFolderIsRefused)
{
    ScopedDataHome home;
    COptions options;
    // Both kinds of slash, a leading dot and an empty name all end in the default language. The
    // same object loads each file in turn.
    for (const char* bad : {"../../etc/passwd", ".hidden", "a/b", "a\\b", ""}) {
        ASSERT_TRUE(WriteFileBytes(COptions::GetMainConfigPath(),
                                   std::string("[ReportFormat]\nReportLanguage=") + bad + "\n"));
        options.Load();
        EXPECT_EQ(options.ReportLanguage, "English") << bad;
    }
}

TEST(Options, SaveKeepsEveryOtherKey)
{
    ScopedDataHome home;
    COptions options;
    const std::string mainCfg = COptions::GetMainConfigPath();
    ASSERT_TRUE(WriteFileBytes(mainCfg, "[General]\nShowClassicHTMLCharts=1\nFutureSwitch=abc\n"
                                        "[Unknown Section]\nKey=Value = 2\n"
                                        "[ReportFormat]\nReportLanguage=English\nOther=7\n"));
    options.Load();
    // The literal is split because a hex escape takes in all hex digits that follow, and the "a"
    // of "ais" is one. The two bytes are the UTF-8 form of the c with cedilla.
    options.ReportLanguage = "Fran\xc3\xa7" "ais";
    options.ReportContentsNum = 12;
    EXPECT_TRUE(options.DNSReminder) << "the reminder is on until it is switched off";
    options.DNSReminder = false; // "Don't show this dialog again"
    ASSERT_TRUE(options.Save());

    CIniFile ini(mainCfg);
    ASSERT_TRUE(ini.ReadFile());
    EXPECT_EQ(ini.GetValue("General", "ShowClassicHTMLCharts"), "1");
    EXPECT_EQ(ini.GetValue("General", "FutureSwitch"), "abc");
    // The first equals sign ends the key; the second belongs to the value.
    EXPECT_EQ(ini.GetValue("Unknown Section", "Key"), "Value = 2");
    EXPECT_EQ(ini.GetValue("ReportFormat", "Other"), "7");
    EXPECT_EQ(ini.GetValue("ReportFormat", "ReportLanguage"), "Fran\xc3\xa7" "ais");
    EXPECT_EQ(ini.GetValue("ReportFormat", "ReportContentsNum"), "12");

    COptions reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.ReportLanguage, "Fran\xc3\xa7" "ais");
    EXPECT_EQ(reloaded.ReportContentsNum, 12);
    // Save kept ShowClassicHTMLCharts=1, which switches the flag off again on loading.
    EXPECT_FALSE(reloaded.ChartControlAllowed);
    EXPECT_FALSE(reloaded.DNSReminder) << "the choice outlasts the session";
}

TEST(Options, FailedSaveLeavesTheOldFile)
{
    ScopedDataHome home;
    COptions options;
    const std::string mainCfg = COptions::GetMainConfigPath();
    const std::string old = "[General]\nShowClassicHTMLCharts=1\n[ReportFormat]\nReportLanguage=Old\n";
    ASSERT_TRUE(WriteFileBytes(mainCfg, old));
    options.Load();
    options.ReportLanguage = "New language with a long name so that the file grows";

    // A disk that fills up in the middle of the write.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which would end the process by default. Ignored, it
    // lets the write fail with an error that Save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Lowering the soft limit alone lets an ordinary user raise it again afterwards. 16 bytes are
    // fewer than the new text needs.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked after limit and handler are restored, so that the limit
    // cannot cut off output the test framework writes to a file.
    const bool saved1 = options.Save();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadFileBytes(mainCfg), old);

    // A folder that cannot be written (only meaningful without root rights).
    if (geteuid() != 0) {
        const std::string config = home.DataFolder() + "Config";
        // Main.cfg keeps its own mode; what is taken away is the right to create or rename entries
        // in the folder. The mode is put back before the last Save, which needs it.
        ASSERT_EQ(chmod(config.c_str(), 0500), 0);
        EXPECT_FALSE(options.Save());
        chmod(config.c_str(), 0700);
        EXPECT_EQ(ReadFileBytes(mainCfg), old);
    }
    EXPECT_TRUE(options.Save());
    EXPECT_NE(ReadFileBytes(mainCfg), old);
}

TEST(Options, WriteReportSettingsCreatesTheSection)
{
    COptions options{COptions::DeferPreparation{}};
    options.ReportLanguage = "English";
    // A negative number is written as it is, and Load treats it like a missing one.
    options.ReportContentsNum = -1;
    CIniFile ini;
    options.WriteReportSettings(ini);
    EXPECT_EQ(ini.WriteText(), "[ReportFormat]\nReportLanguage=English\nReportContentsNum=-1\n");
}
