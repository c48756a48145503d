// The shipped report languages: a report of a real log, with every table
// part shown and a tracked file and a goal, records every text and key that
// the report builders look up; every shipped language file must hold each
// of them, and the English file must hold them unchanged.
//
// NVL_WRITE_REPORT_TEXTS=<file> writes the recorded texts as an English
// language file (the starting point of English.lng when texts are added).

#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "report/ReportLanguageMap.h"
#include "settings/Domains.h"
#include "settings/LanguageTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// kind 't' a quoted text, 'k' a plain key.
using Request = std::tuple<std::string, char, std::string>;

// Finds out which texts the report builders ask for and holds the shipped language files against
// that list. A recording language, installed through the global factory for a single analysis,
// answers each lookup with nothing and notes it in a shared log. RecordedRequests keeps the
// resulting set for the rest of the process, and the first test looks up every entry in each
// language file. The second test needs no analysis: it takes its keys from the country table.
struct RequestLog {
    // Guards requests, so that lookups may come from several threads at once.
    std::mutex lock;
    std::set<Request> requests;
    // The set drops repeated requests and sorts by section first, which the writing of the
    // language file further down relies on.
    void Add(const std::string& section, char kind, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock);
        requests.emplace(section, kind, text);
    }
};

// Stands in for a real report language during the analysis. An empty answer is also what the tests
// below take as a missing text, so this class acts like a language that has none.
class RecordingLanguage : public CReportLanguage {
public:
    explicit RecordingLanguage(std::shared_ptr<RequestLog> log) : m_log(std::move(log)) {}
    bool LoadFile(const std::string&) override { return false; }
    std::string LookupText(const std::string& section, const std::string& text) const override
    {
        m_log->Add(section, 't', text);
        return std::string();
    }
    std::string LookupKey(const std::string& section, const std::string& key) const override
    {
        m_log->Add(section, 'k', key);
        return std::string();
    }
    bool IsEmpty() const override { return true; }
    // The copy gets the same log, so requests made through a clone are recorded too.
    std::unique_ptr<CReportLanguage> Clone() const override { return std::make_unique<RecordingLanguage>(m_log); }

private:
    // Shared with the factory and all clones, so the log lives as long as the last of them.
    std::shared_ptr<RequestLog> m_log;
};

std::string ShippedLanguagesFolder()
{
    return std::string(NVL_TEST_SOURCE_DIR) + "/data/Languages/";
}

// Names without the .lng ending, in directory order. If the folder cannot be opened the list is
// empty, which the tests catch by asking for certain languages or for a list that is not empty.
std::vector<std::string> ShippedLanguages()
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(ShippedLanguagesFolder().c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lng") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        ::closedir(dir);
    }
    return names;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An unreadable file gives an empty string here, so it shows up below as a language in which
    // the texts are missing.
    text << in.rdbuf();
    return text.str();
}

// The text as a quoted key or value of a language file (a double quote is
// written \').
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // For example a"b comes out as "a\'b", outer quotes included.
        if (c == '"')
            out += "\\'";
        else
            out += c;
    }
    return out + "\"";
}

// One analysis of the real log records the requests.
const std::set<Request>& RecordedRequests()
{
    // The initializer runs on the first call only; later calls return the same set without another
    // analysis.
    static std::set<Request> recorded = [] {
        auto log = std::make_shared<RequestLog>();
        // Must be installed before AnalyzeProfile, so that the report's language objects are
        // recording ones. The factory is global, so it is reset after the analysis, or later
        // reports in this process would go on recording.
        SetReportLanguageFactory([log] { return std::make_unique<RecordingLanguage>(log); });
        nvltest::TempDir folder;
        COptions options;
        options.Load();
        CProfile profile;
        profile.Options = &options;
        profile.Name = "Languages";
        profile.Path = folder / "Languages.pfl";
        const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
        profile.MainLogSource.FilePath =
            std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = folder / "Report/";
        // Additional ranges, a goal and a tracked file are switched on so that the texts needed
        // only for them are requested as well.
        profile.AdditionalTimeRanges = true;
        profile.TrackPaidSearchAndGoals = true;
        CConversionGoal goal;
        goal.Name = "Downloads";
        goal.FileMask = "*.png";
        profile.Goals.push_back(goal);
        CTrackedFile tracked;
        tracked.Enabled = true;
        tracked.FileMask = "/favicon.ico";
        profile.TrackedFiles.push_back(tracked);
        // Every part of every table.
        profile.CustomReportContents = true;
        profile.ReportItems.RegisterTables(options.ReportTables);
        // Each of the three parts is set for every table, including tables that the default
        // contents leave out, because a part that is not shown might not ask for its texts.
        for (const CCustomReportTable& table : options.ReportTables)
            for (const char* part : {kPartTable, kPartChart, kPartDailyChart})
                profile.ReportItems.SetShown(table.id, part, true);
        nvltest::RecordingOpener opener;
        const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
        SetReportLanguageFactory(nullptr);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // the set.
        EXPECT_EQ(result.errorMessage, "");
        std::lock_guard<std::mutex> hold(log->lock);
        return log->requests;
    }();
    return recorded;
}

TEST(ReportLanguages, EveryShippedLanguageHasEveryTextTheReportAsksFor)
{
    if (!FileExists(std::string(NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs") &&
        std::getenv("NVL_TEST_SHARED_DIR") == nullptr)
        GTEST_SKIP() << "no real log";
    const std::set<Request>& requests = RecordedRequests();
    // A recording that failed would leave few or no requests, and every language would then pass
    // without being tested.
    ASSERT_GT(requests.size(), 100u);

    // Writing the file is a side job: the checks below run in either case.
    if (const char* out = std::getenv("NVL_WRITE_REPORT_TEXTS")) {
        std::ofstream file(out, std::ios::binary);
        std::string section;
        for (const auto& [sec, kind, text] : requests) {
            // The requests are sorted by section, so a heading is due only when the section
            // changes, and each section gets just one.
            if (sec != section)
                file << "\n[" << (section = sec) << "]\n";
            // For a quoted text the English wording is the text itself. A plain key does not tell
            // its wording, so its value is left empty to be filled in by hand.
            if (kind == 't')
                file << Quote(text) << " = " << Quote(text) << "\n";
            else
                file << text << " = " << "\n";
        }
    }

    const std::vector<std::string> languages = ShippedLanguages();
    for (const char* required : {"English", "German", "French", "Spanish"})
        EXPECT_TRUE(std::find(languages.begin(), languages.end(), required) != languages.end())
            << "no " << required << ".lng";
    for (const std::string& language : languages) {
        LanguageTable table;
        table.LoadText(ReadAll(ShippedLanguagesFolder() + language + ".lng"));
        int missing = 0;
        for (const auto& [section, kind, text] : requests) {
            const std::string found = kind == 't' ? table.LookupText(section, text) : table.LookupKey(section, text);
            if (found.empty()) {
                // Counts every gap but prints only the first 20 for a language; the check after
                // the loop reports the full number.
                if (++missing <= 20)
                    ADD_FAILURE() << language << ": no [" << section << "] " << (kind == 't' ? Quote(text) : text);
            } else if (language == "English" && kind == 't') {
                // Only quoted texts are compared, as a plain key has no English wording in the
                // request to compare with.
                EXPECT_EQ(found, text) << "English changes [" << section << "] " << text;
            }
        }
        EXPECT_EQ(missing, 0) << language;
    }
}

// Country names do not depend on what one log holds: every country code of
// the shipped Domains.cfg has its name in every shipped language, the English
// one as Domains.cfg writes it.
TEST(ReportLanguages, EveryShippedLanguageNamesEveryCountry)
{
    DomainTable domains;
    ASSERT_TRUE(domains.LoadFile(std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/Domains.cfg"));
    const auto countries = domains.GetCountries();
    // Guards against a table that loaded only in part, which would make the loops below check too
    // little.
    ASSERT_GT(countries.size(), 240u);
    const std::vector<std::string> languages = ShippedLanguages();
    ASSERT_FALSE(languages.empty());
    for (const std::string& language : languages) {
        LanguageTable table;
        table.LoadText(ReadAll(ShippedLanguagesFolder() + language + ".lng"));
        int missing = 0;
        for (const auto& [code, name] : countries) {
            std::string key = code;
            // Turns a code such as de into DE, the form used for the keys in the Domains section.
            // Only a to z are changed, so the result does not depend on the locale.
            for (char& c : key)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            const std::string found = table.LookupKey("Domains", key);
            if (found.empty()) {
                if (++missing <= 20)
                    ADD_FAILURE() << language << ": no [Domains] " << key;
            } else if (language == "English") {
                // The name in Domains.cfg is the reference here, so a change of a country name
                // there has to be made in the English file too.
                EXPECT_EQ(found, name) << key;
            }
        }
        EXPECT_EQ(missing, 0) << language;
    }
}

} // namespace
