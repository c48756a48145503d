// End to end for the custom tables: a log analysed into the cache, tables
// loaded back from it, and their rows compared with an independent count of
// the same log made by awk (and, for visits, by a plain walk of the lines).

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"
#include "analysis/ReportGeneration.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/CustomTableProcessor.h"
#include "processors/ProcessorFactory.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <iterator>
#include <algorithm>
#include <sstream>

namespace {

// Writes or finds an access log, runs the analyzer over it, and checks the resulting tables
// against counts made without the analyzer's code. The fixture wires options, profile, report
// generator and environment together; Analyze fills the cache and makes the report, and Load reads
// one table back from that cache, so Analyze has to come first. The last test reads the report
// itself instead: it parses the HTML pages, has Python parse the CSV files, and compares both with
// each other and with awk. The ids here find tables in the options and also name their CSV files.
constexpr const char* kHourTable = "A27244F7-8100-4968-BB57-695B7B42AD2E";
constexpr const char* kDailyHitsTable = "B5FA68F9-50BE-43DF-A06B-0F33F5D0AF37";
constexpr const char* kDailyVisitorsTable = "240D67E1-69B1-42D2-AF9B-BF70A03BD3C9";
constexpr const char* kStatusTable = "7F7DF5D7-A51D-48AD-96F4-8CE656F54E34";
constexpr const char* kBrowserTable = "C4EFD9CA-055B-453A-AB53-6B06ED95CEE0";
constexpr const char* kFileTypeTable = "D47E92C5-2020-47D7-9A5C-F584F12C63C7";
constexpr const char* kCountryTable = "E53169DB-B34B-4E8C-94FC-D4CE60FA544F";
constexpr const char* kStatusByHourTable = "5D0C7E2A-8C1B-4F3E-9A61-2B7F0E4C9D13";

// Answers every request with success and opens nothing, so a report can go through its opening
// step on a machine without a viewer.
struct NoOpener : CDocumentOpener {
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

// Places come from the options' geolocation databases.
struct GeoEnvironment : BasicAnalyzerEnvironment {
    // Not owned, and used without a null check in both overrides, so SetUp sets it before an
    // analyzer gets this environment.
    COptions* options = nullptr;
    void LookupPlace(uint32_t address, Place& place) override
    {
        IPGeoInfo info = options->GeoLookup.Lookup(address);
        place.countryCode = info.country;
        place.region = info.region;
        place.city = info.city;
        place.organization = info.organisation;
    }
    std::string ResolveCountryAlias(std::string_view code) override
    {
        // The options' resolver works on the string it is given, so the view is copied into one
        // first and that string is returned.
        std::string text(code);
        options->ResolveCountryAlias(text);
        return text;
    }
};

using Counts = std::map<std::string, int64_t>;

// awk prints "key count" lines; the script gets the fields split at blanks.
Counts CountWithAwk(const std::string& log, const std::string& program)
{
    // The program and the path each stand in single quotes, which keeps the shell from expanding
    // $9 and the like. Neither may therefore contain a single quote itself; awk strings are
    // written with double quotes.
    const std::string command = "awk '" + program + "' '" + log + "'";
    Counts counts;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return counts;
    // The width 255 in the format leaves one byte for the terminating zero.
    char key[256];
    long long n = 0;
    // Reading ends at the first pair that is not complete. A program that prints a key with an
    // empty count, as the Firefox one does when no line matches, thus gives an empty map and not a
    // zero.
    while (std::fscanf(pipe, "%255s %lld", key, &n) == 2)
        counts[key] = n;
    ::pclose(pipe);
    return counts;
}

// Status, hour and day of the common log fields: $9 status, $4 "[dd/Mon/yyyy:hh:mm:ss".
const char* const kStatusProgram = "{ n[$9]++ } END { for (k in n) print k, n[k] }";
// Splitting "[10/Dec/2025:07:05:09" at colons puts "07" into t[2]; adding 0 makes it the number 7,
// so the key has no leading zero, just as HourRows writes it.
const char* const kHourProgram = "{ split($4, t, \":\"); n[t[2] + 0]++ } END { for (k in n) print k, n[k] }";
// The first colon-separated part is "[10/Dec/2025"; taking it from the second character drops the
// bracket and leaves the form that DateRows prints.
const char* const kDateProgram =
    "{ split($4, t, \":\"); n[substr(t[1], 2)]++ } END { for (k in n) print k, n[k] }";

std::string MakeLog(int lines, int64_t start, unsigned seed)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const paths[] = {"/a.html", "/img/logo.png", "/shop/item.php?id=4", "/doc.pdf", "/x.css"};
    // Repeated values are weights: 200 comes up three times in seven. 404 and 500 are there for
    // tables that leave out failed requests, while 206 and 304 stay below the limit of 400.
    static const int statuses[] = {200, 200, 200, 206, 304, 404, 500};
    static const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
                                         "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"};
    std::mt19937 rng(seed);
    std::string text;
    int64_t t = start;
    for (int i = 0; i < lines; ++i) {
        // Steps run from 0 to 1499 seconds, about 750 on average, so 1500 lines cover some
        // thirteen days. One step never exceeds the 1800 seconds that end a visit; a visit ends
        // because its own host stays away while others make requests.
        t += static_cast<int64_t>(rng() % 1500);
        const time_t tt = static_cast<time_t>(t);
        struct tm parts {};
        gmtime_r(&tt, &parts);
        char line[512];
        // The language leaves the order of the rng() calls among these arguments open, so another
        // compiler may produce another log from the same seed. Expected values have to be counted
        // from the text, not written down as constants. The second agent, a spider, is chosen for
        // about one line in four.
        std::snprintf(line, sizeof line,
                      "10.0.%u.%u - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d 100 \"-\" \"%s\"\n",
                      static_cast<unsigned>(rng() % 2), 1 + static_cast<unsigned>(rng() % 6), parts.tm_mday,
                      months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      paths[rng() % 5], statuses[rng() % 7], agents[rng() % 4 == 0 ? 1 : 0]);
        text += line;
    }
    return text;
}

// Holds all that an analysis needs for one test. The environment keeps pointers into the options
// and lambdas that use this fixture, so these must stay alive and in place for as long as an
// analyzer runs.
struct CustomEndToEnd : ::testing::Test {
    nvltest::TempDir logs, out;
    COptions options;
    CProfile profile;
    NoOpener opener;
    GeoEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CReportGenerator> generator;

    void SetUp() override
    {
        options.Load();
        // Shown before the profile takes its report items from the options below. A test that
        // changes the options' items afterwards has to call CopyFrom again.
        options.ReportItems.SetShown(kStatusTable, kPartTable, true);
        profile.Options = &options;
        profile.Name = "Custom tables";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = out / "Report/";
        profile.ReportItems.CopyFrom(options.ReportItems);
        generator = std::make_unique<CReportGenerator>(profile, options, &opener);
        env.options = &options;
        // The analyzer writes to this path and Load opens the same one, which is how results pass
        // from one to the other.
        env.cachePath = out / "Cache/custom.db";
        env.agentTables[FilterEnvironment::SpiderRules] = &options.SpiderRules;
        env.agentTables[FilterEnvironment::OperatingSystemRules] = &options.OperatingSystemRules;
        env.agentTables[FilterEnvironment::BrowserRules] = &options.BrowserRules;
        env.agentTables[FilterEnvironment::DeviceTypeRules] = &options.DeviceTypeRules;
        // The processor sets are built from the profile and options as they are when the analyzer
        // asks, so goals and tables a test adds after SetUp but before Analyze are included.
        env.makeProcessorSets = [this](bool singleList) {
            return MakeReportProcessorSets(profile, options, singleList);
        };
        env.makeReports = [this](CAnalyzer& analyzer) { return generator->MakeAndOpenReports(analyzer); };
        settings = AnalyzerSettings::FromOptions(options);
    }

    // Runs a new analyzer over the log with the shared environment and returns its error text,
    // empty on success. Calling it again uses the same cache file, and the report goes wherever
    // the profile then points.
    std::string Analyze(const std::string& logPath)
    {
        env.logPathText = logPath;
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        std::string error, title, topic;
        analyzer.GetError(error, title, topic);
        return error;
    }

    // The hits (or another slot) of every row of a table over all time.
    Counts Load(const std::string& id, int slot = CustomSlot::Hits)
    {
        // The table comes from the options' list, so one that a test defines itself must be added
        // there before it can be loaded. An unknown id fails the test and yields an empty map.
        const CCustomReportTable* table = nullptr;
        for (const CCustomReportTable& t : options.ReportTables)
            if (t.id == id)
                table = &t;
        EXPECT_NE(table, nullptr) << id;
        if (!table)
            return {};
        auto processor = CreateDataProcessor(nullptr, table, false, true, std::string());
        auto* custom = dynamic_cast<CCustomTableProcessor*>(processor.get());
        EXPECT_NE(custom, nullptr);
        // This processor is made by itself, outside the sets that MakeReportProcessorSets builds,
        // so it is handed its options and profile here before Prepare and loading.
        custom->options = &options;
        custom->profile = &profile;
        custom->Prepare();
        CAnalysisCache cache;
        EXPECT_TRUE(cache.Open(env.cachePath, 2));
        // The range from 0 to the largest 32-bit value takes in all the time the cache holds.
        const CacheResult loaded = custom->LoadFromCache(&cache, 0, INT32_MAX);
        EXPECT_TRUE(loaded.IsDone()) << loaded.Message();
        cache.Close();
        Counts counts;
        // The cache is closed by now; the rows are walked in the processor's own linked list. One
        // number per key is kept, taken from the requested slot.
        for (const CAnalyzerStrNode* item = custom->GetWholeList().First(); item; item = item->next)
            counts[item->key] = custom->GetValue(item, slot);
        return counts;
    }
};

// Time keys back to the texts awk prints.
Counts HourRows(const Counts& rows)
{
    // Key texts are turned into plain numbers, so hour 7 becomes "7" and not "07", to match the
    // awk program.
    Counts out;
    for (const auto& [key, n] : rows)
        out[std::to_string(ReadTimeKey(key))] = n;
    return out;
}

Counts DateRows(const Counts& rows)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Counts out;
    for (const auto& [key, n] : rows) {
        // The key is a count of days since 1970, and multiplying gives midnight UTC of that day:
        // 20432 * 86400 = 1765324800, which prints as 10/Dec/2025. UTC is needed because the
        // generated log is written with offset +0000.
        const time_t t = static_cast<time_t>(ReadTimeKey(key) * 86400);
        struct tm parts {};
        gmtime_r(&t, &parts);
        char text[32];
        std::snprintf(text, sizeof text, "%02d/%s/%04d", parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900);
        out[text] = n;
    }
    return out;
}

} // namespace

TEST_F(CustomEndToEnd, GeneratedLogTablesMatchAnIndependentCount)
{
    const std::string log = logs / "access.log";
    // 10 December 2025 on, over about three weeks.
    const std::string text = MakeLog(1500, 1765324800, 11);
    // The stream is a temporary that closes at the end of this statement, so the whole log is on
    // disk before the analyzer and awk open it.
    std::ofstream(log, std::ios::binary) << text;
    ASSERT_EQ(Analyze(log), "");

    // These three awk programs count every line, so the hour, day and status tables are expected
    // to include the spider's hits and the failed requests.
    EXPECT_EQ(HourRows(Load(kHourTable)), CountWithAwk(log, kHourProgram));
    EXPECT_EQ(DateRows(Load(kDailyHitsTable)), CountWithAwk(log, kDateProgram));
    EXPECT_EQ(Load(kStatusTable), CountWithAwk(log, kStatusProgram));
    // Browsers: the spider's hits have no browser; versions are not shown.
    EXPECT_EQ(Load(kBrowserTable),
              CountWithAwk(log, "/Firefox/ { n++ } END { print \"Firefox\", n }"));
    // File types leave out failed requests and spiders.
    const Counts types = Load(kFileTypeTable);
    // For "/shop/item.php?id=4" the split drops the query, and the greedy pattern then removes
    // everything up to the last dot, leaving "php". A 304 answer is still counted, a 404 is not.
    const Counts awkTypes = CountWithAwk(
        log, "/Firefox/ && $9 < 400 { split($7, p, \"?\"); k = p[1]; sub(/.*\\./, \"\", k); n[k]++ } "
             "END { for (k in n) print k, n[k] }");
    EXPECT_EQ(types, awkTypes);

    // Visitors per day: a visit is a host's run of hits with no gap above 30
    // minutes; the spider's hits are visits of their own, not visitors; a
    // visit counts on the day of its first hit.
    Counts visitors;
    {
        std::istringstream in(text);
        std::string line;
        // The time of each host's latest hit that was not the spider's.
        std::map<std::string, int64_t> last;
        while (std::getline(in, line)) {
            const std::string host = line.substr(0, line.find(' '));
            // Skipped before the map is touched, so a spider's hit from a shared address neither
            // starts a visitor's visit nor prolongs one.
            if (line.find("Googlebot") != std::string::npos)
                continue;
            const std::size_t open = line.find('[');
            struct tm parts {};
            // Twenty characters are exactly "10/Dec/2025:07:05:09". The offset is left out, which
            // is right only because each generated line has +0000 and timegm reads the parts as
            // UTC.
            strptime(line.substr(open + 1, 20).c_str(), "%d/%b/%Y:%H:%M:%S", &parts);
            const int64_t t = timegm(&parts);
            const auto it = last.find(host);
            // A gap of exactly 1800 seconds still continues the visit; 1801 starts a new one.
            if (it == last.end() || t - it->second > 1800) {
                char day[16];
                std::strftime(day, sizeof day, "%d/%b/%Y", &parts);
                ++visitors[day];
            }
            // Updated on every hit, not just the first of a visit, so the gap runs from the
            // previous hit. Hits at 0, 1500 and 3000 seconds make one visit although it lasts
            // longer than 1800.
            last[host] = t;
        }
    }
    EXPECT_EQ(DateRows(Load(kDailyVisitorsTable, CustomSlot::Visitors)), visitors);
}

TEST_F(CustomEndToEnd, RealLogTablesMatchAnIndependentCount)
{
    const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
    // The environment variable wins over the directory fixed at build time by the macro of the
    // same name. Without the log in either place the test is skipped, not failed.
    const std::string log = std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    if (!FileExists(log))
        GTEST_SKIP() << "no " << log;
    // Real lookups: the geolocation database the options find by default.
    options.PrepareCachesForAnalysis();
    // With no geolocation source the hits cannot be placed, so only the check on countries at the
    // end depends on this; the other tables are compared either way.
    const bool geo = options.GeoLookup.HasSource();
    int64_t located = 0;
    ASSERT_EQ(Analyze(log), "");
    EXPECT_EQ(HourRows(Load(kHourTable)), CountWithAwk(log, kHourProgram));
    EXPECT_EQ(DateRows(Load(kDailyHitsTable)), CountWithAwk(log, kDateProgram));
    EXPECT_EQ(Load(kStatusTable), CountWithAwk(log, kStatusProgram));
    const Counts countries = Load(kCountryTable, CustomSlot::Hits);
    int64_t total = 0;
    for (const auto& [key, n] : countries) {
        total += n;
        // Hits without a known country are collected under the placeholder key; they count towards
        // the total but not as located.
        if (key != std::string(kPlaceholderKey))
            located += n;
    }
    if (geo) {
        // Multiplying both sides asks for more than 90 percent without rounding: of 10000 hits at
        // least 9001 must be located.
        ASSERT_GT(total, 0);
        // Most addresses of a real log lie in a known country.
        EXPECT_GT(located * 10, total * 9) << located << " of " << total;
        std::printf("countries: %lld of %lld hits located\n", static_cast<long long>(located),
                    static_cast<long long>(total));
    }
}

namespace {

// One table of the report pages: its caption and its rows (row class and the
// cells as plain text).
struct PageTable {
    // Ties a table to its CSV file, since the CSV index lists the same titles. The heading is not
    // kept apart: it is the first entry of the rows, with the class "title-row".
    std::string title;
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
};

std::string ReadWhole(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which then holds no tables.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Tags are removed before entities are decoded. The other way round, "&lt;b&gt;" would turn into a
// tag and vanish from the text.
std::string PlainCell(std::string text)
{
    std::string out;
    bool tag = false;
    for (char c : text) {
        if (c == '<')
            tag = true;
        else if (c == '>')
            tag = false;
        else if (!tag)
            out += c;
    }
    // "&amp;" has to be last: "&amp;lt;" stands for the visible text "&lt;", and decoding the
    // ampersand first would turn it into "<".
    for (const auto& [entity, plain] : {std::pair<std::string, std::string>{"&nbsp;", " "}, {"&lt;", "<"},
                                        {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        // The search goes on behind the inserted character, so what a replacement produces is not
        // decoded a second time by the same entity.
        for (std::size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + plain.size()))
            out.replace(at, entity.size(), plain);
    }
    // These three bytes are the UTF-8 zero width space, an invisible place to break a line. It is
    // removed so that a wrapped address compares equal to the plain one.
    for (std::size_t at = out.find("\xE2\x80\x8B"); at != std::string::npos; at = out.find("\xE2\x80\x8B"))
        out.erase(at, 3);
    // Trimming follows the decoding so that blanks which came from "&nbsp;" at either end go too.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    while (!out.empty() && (out.front() == ' ' || out.front() == '\n'))
        out.erase(0, 1);
    return out;
}

// The text between the first `open` at or after `from` and the next `close`;
// npos in `from` when there is none.
std::string Between(const std::string& text, const std::string& open, const std::string& close, std::size_t& from)
{
    // The position is both cursor and end signal. Callers must test it for npos and not test the
    // result for emptiness, because an empty text between two marks is a valid find.
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos) {
        from = std::string::npos;
        return std::string();
    }
    const std::size_t body = start + open.size();
    const std::size_t end = text.find(close, body);
    if (end == std::string::npos) {
        from = std::string::npos;
        return std::string();
    }
    // Moved past the closing mark, so repeated calls with the same variable step through the text
    // one match at a time.
    from = end + close.size();
    return text.substr(body, end - body);
}

std::vector<PageTable> ReadPageTables(const std::string& html)
{
    std::vector<PageTable> tables;
    // Three nested scans, each within the text cut out by the one outside it: tables of the page,
    // rows of a table, cells of a row. The first closing tag ends a table or row, so this relies
    // on neither being nested.
    for (std::size_t at = 0;;) {
        const std::string body = Between(html, "<table class=\"report-table\"", "</table>", at);
        if (at == std::string::npos)
            break;
        PageTable result;
        std::size_t c = 0;
        result.title = PlainCell(Between(body, "<caption>", "</caption>", c));
        for (std::size_t r = 0;;) {
            // Rows without a class right after "<tr" are passed over. The text found begins inside
            // the attribute, as in 'row1"><td>...', so everything up to the first quote is the
            // class.
            const std::string row = Between(body, "<tr class=\"", "</tr>", r);
            if (r == std::string::npos)
                break;
            const std::size_t quote = row.find('"');
            const std::string kind = row.substr(0, quote);
            std::vector<std::string> texts;
            // Cells: <td ...>text</td> or <th ...>text</th>.
            for (std::size_t p = row.find('<', quote); p != std::string::npos; p = row.find('<', p)) {
                // Steps over tags that do not start a cell. Tags inside a cell do not get here,
                // because the position jumps behind the cell's closing tag.
                if (row.compare(p, 3, "<td") != 0 && row.compare(p, 3, "<th") != 0) {
                    ++p;
                    continue;
                }
                const std::string closeTag = row.compare(p, 3, "<td") == 0 ? "</td>" : "</th>";
                const std::size_t open = row.find('>', p);
                // Searching from npos finds nothing, so if the opening tag has no end this is npos
                // as well, and the check below handles both cases.
                const std::size_t end = row.find(closeTag, open);
                if (open == std::string::npos || end == std::string::npos)
                    break;
                texts.push_back(PlainCell(row.substr(open + 1, end - open - 1)));
                p = end + closeTag.size();
            }
            result.rows.emplace_back(kind, texts);
        }
        tables.push_back(result);
    }
    return tables;
}

// A count as the report writes it ("1,234", "1 234"); -1 for other texts.
int64_t CountOf(const std::string& text)
{
    // Separators are dropped, so "1,234" gives 1234, while "N/A", "12.5%" and an empty cell give
    // -1. Real counts are never negative here, so callers use the sign to tell numbers from texts.
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ',' && c != ' ')
            return -1;
    }
    return digits.empty() ? -1 : std::stoll(digits);
}

using CsvRows = std::vector<std::vector<std::string>>;

// Python's csv module reads every CSV file of the folder; each file comes
// back as a line "\x1e<name>" followed by its rows, one line each, fields
// separated by a unit separator.
std::map<std::string, CsvRows> ReadCsvWithPython(const std::string& folder)
{
    // The control characters 1e and 1f serve as marks because ordinary report text does not hold
    // them, and line breaks inside a field become blanks so that each row stays on one line. The
    // script stands in single quotes for the shell and so uses double quotes alone.
    const std::string command =
        "python3 -c 'import csv,glob,os,sys\n"
        "for path in sorted(glob.glob(os.path.join(sys.argv[1], \"*.csv\"))):\n"
        "    print(\"\\x1e\" + os.path.basename(path))\n"
        "    with open(path, newline=\"\", encoding=\"utf-8\") as f:\n"
        "        for row in csv.reader(f):\n"
        "            print(\"\\x1f\".join(x.replace(\"\\n\", \" \") for x in row))' '" +
        folder + "'";
    std::map<std::string, CsvRows> files;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return files;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // The exit status shows whether Python got through: a file that is not valid UTF-8 raises an
    // exception there and fails the test here.
    EXPECT_EQ(::pclose(pipe), 0) << folder;
    std::istringstream in(text);
    std::string line;
    CsvRows* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '\x1e') {
            // Indexing creates the entry even if no rows follow, so an empty file is still listed.
            // The pointer stays valid while later files are added, since a std::map does not move
            // its elements.
            current = &files[line.substr(1)];
            continue;
        }
        if (!current)
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Each separator ends one field and the rest of the line is added after the loop, so empty
        // fields keep their place and columns do not shift: "a", separator, separator, "b" gives
        // three fields.
        for (std::size_t at = line.find('\x1f'); at != std::string::npos; at = line.find('\x1f', start)) {
            fields.push_back(line.substr(start, at - start));
            start = at + 1;
        }
        fields.push_back(line.substr(start));
        current->push_back(fields);
    }
    return files;
}

} // namespace

// Analyses the same log twice into one cache, first for an HTML report and then for a CSV report,
// and checks the two against each other. Goals and the additional table are set up before the
// first run so that both reports contain them.
TEST_F(CustomEndToEnd, RealLogReportPagesAddUpAndItsCsvReadsBack)
{
    const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
    const std::string log = std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    if (!FileExists(log))
        GTEST_SKIP() << "no " << log;
    // Two goals fill the goal tables, whose goals stand in columns beside a
    // Subtotal and a Total row.
    profile.TrackPaidSearchAndGoals = true;
    // The names matter as well as the masks: they are the headings by which the goal columns are
    // recognised later.
    const std::vector<std::pair<std::string, std::string>> goals = {{"Downloads", "*.tar.gz *.zip *.deb"},
                                                                    {"Feeds", "*.xml *.rss"}};
    for (const auto& [name, mask] : goals) {
        CConversionGoal goal;
        goal.Name = name;
        goal.FileMask = mask;
        profile.Goals.push_back(goal);
    }
    // A table with groups: the status codes of each hour of the day.
    {
        CCustomReportTable byHour;
        byHour.id = kStatusByHourTable;
        byHour.Title = "Status Codes by Hour";
        byHour.MainData = DataKind::StatusCode;
        byHour.GroupData = DataKind::ActivityByHourOfDay;
        byHour.Columns = 0x2;
        byHour.DefaultSort = 0x2;
        options.ReportTables.push_back(byHour);
        // The new table's items are registered, shown and given a row count in the options, and
        // copied to the profile last; the copy made in SetUp was taken before this table existed.
        byHour.RegisterReportItems(options.ReportItems);
        options.ReportItems.SetShown(byHour.id, kPartTable, true);
        options.ReportItems.SetSubRowCount(byHour.id, kPartTable, 20);
        profile.ReportItems.CopyFrom(options.ReportItems);
    }
    ASSERT_EQ(Analyze(log), "");
    // For a look at the pages: NVL_KEEP_REPORT=<folder> keeps a copy.
    if (const char* keep = std::getenv("NVL_KEEP_REPORT"))
        CopyFolder(out / "Report", keep, true, false);
    profile.MainReportDest.Format.Format = CReportFormat::CSV;
    // A separate folder keeps the HTML pages for the comparison. The CSV numbers are later matched
    // with awk's count, so lines counted twice by this second run would show up there.
    profile.MainReportDest.OutputFolder = out / "Csv/";
    ASSERT_EQ(Analyze(log), "");

    // The tables of every page.
    std::vector<PageTable> pages;
    std::vector<std::string> files;
    for (const std::string& folder : {out / "Report/", out / "Report/index_files/"})
        for (const std::string& name : ListMatchingFiles(folder + "*.htm"))
            files.push_back(folder + name);
    for (const std::string& file : files) {
        const std::string html = ReadWhole(file);
        // Nothing escaped twice.
        EXPECT_EQ(html.find("&amp;amp;"), std::string::npos) << file;
        EXPECT_EQ(html.find("&amp;lt;"), std::string::npos) << file;
        EXPECT_EQ(html.find("&amp;nbsp;"), std::string::npos) << file;
        // No rule-file mark reaches the reader.
        EXPECT_EQ(html.find("%VersionSep%"), std::string::npos) << file;
        for (PageTable& t : ReadPageTables(html))
            pages.push_back(std::move(t));
    }

    // Every table the report contents show is in the CSV index and the pages.
    const std::map<std::string, CsvRows> csvFilesRead = ReadCsvWithPython(out / "Csv");
    // A file that does not exist comes back as no rows, so a table listed in the index without its
    // file shows up as a difference in size and does not stop the test here.
    auto csvOf = [&](const std::string& name) {
        const auto it = csvFilesRead.find(name);
        return it == csvFilesRead.end() ? CsvRows() : it->second;
    };
    const CsvRows index = csvOf("index.csv");
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index[0], (std::vector<std::string>{"Category", "Section", "Title", "File"}));
    std::set<std::string> csvFiles;
    // Starts at 1 to leave out the heading row; the last column is the file name.
    for (std::size_t i = 1; i < index.size(); ++i)
        csvFiles.insert(index[i].back());
    int expected = 0;
    for (const CCustomReportTable& t : options.ReportTables) {
        bool table = false, chart = false, daily = false;
        t.GetReportParts(profile, table, chart, daily, false);
        if (!table || t.iTableType != kTableTypeOrdinary || !t.Enabled)
            continue;
        if (t.id == kHostsTableId)
            continue; // host reporting is a setting of its own
        ++expected;
        EXPECT_TRUE(csvFiles.count(t.id + ".csv")) << t.id << " " << t.Title;
    }
    // A lower bound so that the loop cannot pass by having skipped nearly everything; the bounds
    // on the other counters below serve the same end.
    EXPECT_GT(expected, 40);
    // The pages leave out tables without a row; every other table is there.
    std::size_t withRows = 0;
    for (std::size_t i = 1; i < index.size(); ++i) {
        // Counts the rows that are neither Total nor Subtotal, the heading included, so more than
        // 1 means at least one real row. Heading, two rows and Total give 3; heading and Total
        // alone give 1, and such a table is not expected on the pages.
        int data = 0;
        for (const auto& row : csvOf(index[i].back()))
            data += std::find(row.begin(), row.end(), "Total") == row.end() &&
                    std::find(row.begin(), row.end(), "Subtotal") == row.end();
        withRows += data > 1;
    }
    EXPECT_EQ(pages.size(), withRows);
    std::printf("report: %zu tables on the pages, %d enabled ordinary tables\n", pages.size(), expected);

    // Subtotal and Total rows add up to the rows above them; so do the
    // conversions of each goal in its own column.
    std::set<std::string> additive = {"Hits", "Visitors", "Visits", "Page Views", "Incomplete Requests",
                                      "Failed Requests", "Bounces", "Conversions", "Bandwidth (KB)"};
    for (const auto& [name, mask] : goals)
        additive.insert(name);
    int checkedTables = 0, checkedGoalColumns = 0;
    for (const PageTable& t : pages) {
        if (t.rows.empty() || t.rows.front().first != "title-row")
            continue;
        const std::vector<std::string>& header = t.rows.front().second;
        // Tables with group rows are left out of this sum check; the one defined above gets its
        // own comparison at the end.
        bool grouped = false;
        for (const auto& [kind, cells] : t.rows)
            grouped = grouped || kind == "solid-row";
        if (grouped)
            continue;
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (!additive.count(header[c]))
                continue;
            int64_t sum = 0, rows = 0;
            const std::vector<std::string>* subtotal = nullptr;
            const std::vector<std::string>* total = nullptr;
            for (const auto& [kind, cells] : t.rows) {
                if (c >= cells.size())
                    continue;
                if (kind == "row1" || kind == "row2") {
                    const int64_t v = CountOf(cells[c]);
                    // A cell that is not a number adds nothing but its row is still counted, which
                    // only widens the upper limit used for bandwidth.
                    if (v >= 0)
                        sum += v;
                    ++rows;
                } else if (kind == "summary-row") {
                    const bool isSubtotal = std::find(cells.begin(), cells.end(), "Subtotal") != cells.end();
                    (isSubtotal ? subtotal : total) = &cells;
                }
            }
            if (!total)
                continue;
            // The visible rows are compared with the Subtotal where there is one, because the
            // Total may cover more than they do. With rows 50 and 30, a Subtotal of 80 fits a
            // Total of 100; without a Subtotal the Total itself must be 80.
            const int64_t sumRow = CountOf((subtotal ? *subtotal : *total)[c]);
            // "N/A": the column has no meaningful sum in this table.
            if (sumRow < 0 && (subtotal ? *subtotal : *total)[c] == "N/A")
                continue;
            SCOPED_TRACE(t.title + " / " + header[c]);
            if (header[c] == "Bandwidth (KB)") {
                // Each row drops its own part of a kilobyte.
                EXPECT_GE(sumRow, sum);
                // Three rows of 1.6 KB show 1 each and add up to 3, while their true sum of 4.8
                // shows as 4, which lies between 3 and 3 + 3.
                EXPECT_LE(sumRow, sum + rows);
            } else {
                EXPECT_EQ(sumRow, sum);
            }
            if (subtotal) {
                EXPECT_GE(CountOf((*total)[c]), sumRow);
            }
            ++checkedTables;
            checkedGoalColumns += header[c] == goals[0].first || header[c] == goals[1].first;
        }
    }
    EXPECT_GT(checkedTables, 40);
    EXPECT_GE(checkedGoalColumns, 4);

    // The CSV of each table holds the numbers of its HTML table.
    std::map<std::string, std::vector<std::vector<std::string>>> csvByTitle;
    // Titles need not be unique, and the map above keeps just the last file for a repeated one.
    // The count lets the comparison below leave out such titles.
    std::map<std::string, int> titleCount;
    for (std::size_t i = 1; i < index.size(); ++i) {
        ++titleCount[index[i][2]];
        csvByTitle[index[i][2]] = csvOf(index[i][3]);
    }
    // A long address wraps on the page without a blank put into it, and the
    // CSV holds it as it is.
    const std::string longPath = "/blog/geekery/mounting-partitions-within-a-disk-image-in-linux.html";
    int longPathCells = 0, longPathCsvCells = 0;
    auto holdsLongPath = [&](const std::string& cell, int& count) {
        // A short part picks out the cells concerned, then the complete address must be in them,
        // so a blank put in elsewhere fails. A break inside the short part would make the cell go
        // uncounted, which the minimum counts below guard against.
        if (cell.find("mounting-partitions") == std::string::npos)
            return;
        EXPECT_NE(cell.find(longPath), std::string::npos) << cell;
        ++count;
    };
    for (const PageTable& t : pages)
        for (const auto& [kind, cells] : t.rows)
            for (const std::string& cell : cells)
                holdsLongPath(cell, longPathCells);
    for (const auto& [name, rows] : csvFilesRead)
        for (const auto& row : rows)
            for (const std::string& cell : row)
                holdsLongPath(cell, longPathCsvCells);
    EXPECT_GT(longPathCells, 2);
    EXPECT_GT(longPathCsvCells, 2);

    int compared = 0;
    for (const PageTable& t : pages) {
        // A title that is not in the index has the count 0 and is passed over like a repeated one.
        if (titleCount[t.title] != 1)
            continue;
        const auto& csv = csvByTitle[t.title];
        std::vector<std::vector<std::string>> html;
        for (const auto& [kind, cells] : t.rows)
            html.push_back(cells);
        // Heading and summary rows are in both lists, so the sizes must agree exactly. These
        // checks stop the test because the loops index both sides with the same row and column.
        ASSERT_EQ(csv.size(), html.size()) << t.title;
        for (std::size_t r = 0; r < html.size(); ++r) {
            ASSERT_EQ(csv[r].size(), html[r].size()) << t.title << " row " << r;
            for (std::size_t c = 0; c < html[r].size(); ++c) {
                const int64_t h = CountOf(html[r][c]);
                // Only cells that are whole counts on the page are compared: "1,234" there must be
                // "1234" in the CSV. Names, percentages and other texts are formatted differently
                // and give -1.
                if (h >= 0) {
                    EXPECT_EQ(std::to_string(h), csv[r][c]) << t.title << " row " << r << " column " << c;
                }
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 25);

    // Status codes and hours of the pages equal awk's count of the log.
    auto rowsOf = [&](const std::string& id) { return csvOf(std::string(id) + ".csv"); };
    Counts statuses, hours;
    // A number above zero in the first column marks a data row, which leaves out the heading and
    // the totals. The status is the part of the second column before the blank, so "404 Not Found"
    // becomes "404".
    for (const auto& row : rowsOf(kStatusTable))
        if (row.size() >= 3 && CountOf(row[0]) > 0)
            statuses[row[1].substr(0, row[1].find(' '))] = CountOf(row[2]);
    // An hour row is recognised by its first cell: thirteen characters with a colon in third
    // place. Its first two digits become the key, "07" giving "7". Hours without hits are dropped
    // because awk prints no line for them.
    for (const auto& row : rowsOf(kHourTable))
        if (row.size() >= 2 && row[0].size() == 13 && row[0][2] == ':' && CountOf(row[1]) > 0)
            hours[std::to_string(std::stoi(row[0].substr(0, 2)))] = CountOf(row[1]);
    EXPECT_EQ(statuses, CountWithAwk(log, kStatusProgram));
    EXPECT_EQ(hours, CountWithAwk(log, kHourProgram));

    // The table with groups: one group row per hour, that hour's status codes
    // below it. Each hour's rows add up to the hour's row of the hour table,
    // and each status of each hour is awk's count.
    const PageTable* grouped = nullptr;
    for (const PageTable& t : pages)
        if (t.title == "Status Codes by Hour")
            grouped = &t;
    ASSERT_NE(grouped, nullptr);
    Counts statusByHour, groupSums;
    int groupRows = 0;
    std::string hour;
    // The order of the rows matters: a group row sets the hour for the rows after it, until the
    // next group row. A status row before any group row has no hour and stops the test.
    for (const auto& [kind, cells] : grouped->rows) {
        if (kind == "solid-row" && !cells.empty()) {
            ++groupRows;
            hour = std::to_string(std::stoi(cells[0].substr(0, 2)));
        } else if ((kind == "row1" || kind == "row2") && cells.size() == 3) {
            ASSERT_FALSE(hour.empty());
            // Keys look like "7/404", hour without leading zero and then status, the same form the
            // awk program below prints.
            statusByHour[hour + "/" + cells[1].substr(0, cells[1].find(' '))] = CountOf(cells[2]);
            groupSums[hour] += CountOf(cells[2]);
        }
        EXPECT_NE(kind, "summary-row");
    }
    EXPECT_EQ(groupRows, 24);
    // Reuses the hours read from the hour table's CSV, so this holds two separate tables against
    // each other.
    EXPECT_EQ(groupSums, hours);
    EXPECT_EQ(statusByHour,
              CountWithAwk(log, "{ split($4, t, \":\"); n[(t[2] + 0) \"/\" $9]++ } END { for (k in n) print k, n[k] }"));
    // File types and browsers: the page rows equal the table's own rows.
    for (const char* id : {kFileTypeTable, kBrowserTable}) {
        SCOPED_TRACE(id);
        // Compares sums, not rows: all rows loaded from the cache against the Total in the CSV.
        // The Total is used because the report may list fewer rows than the table has; if it were
        // absent, the shown sum would stay 0 and fail.
        const Counts loaded = Load(id);
        int64_t sumLoaded = 0, sumShown = 0;
        for (const auto& [key, n] : loaded)
            sumLoaded += n;
        const auto csv = rowsOf(id);
        for (const auto& row : csv)
            if (row.size() >= 3 && row[1] == "Total")
                sumShown = CountOf(row[2]);
        EXPECT_EQ(sumShown, sumLoaded);
    }
}
